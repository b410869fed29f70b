// axe-core over the whole page (the phone and the panels beside it) in a table of states: every
// pane, filled, with what can be presented over it, in light and dark, on the phone and the
// tablet, in English and German. No serious or critical violation is left, except the contrast
// of colours that are not the page's to choose, each listed below with where it comes from.
// Then a keyboard pass: Tab reaches every control of the root pane and of the Control Center,
// and Enter, Space, the arrows and Escape operate them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startSim, launchBrowser, until } from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Text drawn in a colour the add-on or the platform sets: [selector, where the colour is from].
const setColours = [
  ['[data-testid="header-byline"]', "the root pane's header byline, the add-on's bylineColor (a light grey)"],
  ['.section-header', "the grouped list's section header grey, the platform's palette (#6d6d72 light)"],
  ['.section-footer', "the grouped list's footer grey, the platform's palette (#6d6d72 light)"],
  ['.alert-btn.destructive', "a destructive action's title, the platform's systemRed (255,59,48 light; 255,69,58 dark)"],
  ['.hist-delete', "the swipe-to-delete button, white on the platform's systemRed (255,59,48 light; 255,69,58 dark)"],
  [':is(.sheet, .popover) :is(.alert-title, .alert-message)', "an action sheet's title and message, the platform's secondary grey (#8e8e93 dark) on its sheet (44,44,46 dark)"],
  ['.browser-done', "the in-app browser's Done, the platform's systemBlue (0,122,255 light) on its bar (#f8f8f8)"],
];

let simulator, browser, page;

const tid = (id) => page.locator(`[data-testid="${id}"]`);
const state = async () => (await fetch(`${simulator.url}api/state`)).json();
const post = async (action) => {
  const res = await fetch(`${simulator.url}api/action`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(action),
  });
  const body = await res.json();
  assert.equal(res.status, 200, `${action.type}: ${body.error}`);
  return body;
};
// An action sent by the page itself: its answer is drawn once the call returns.
const send = async (action) => {
  const st = await page.evaluate((a) => window.zephloSim.send(a), action);
  assert.ok(st, `${JSON.stringify(action)} was refused`);
  return st;
};
const rowBy = (st, pred) => st.screen.sections.flatMap((s) => s.rows).find(pred);

before(async () => {
  simulator = await startSim();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(simulator.url);
  await page.locator('[data-testid="home-entry"]').click();
  await page.locator('[data-testid="header-title"]').waitFor();
});

after(async () => {
  await browser?.close();
  await simulator?.close();
});

// Runs axe (evaluated through the driver: the page's policy allows no inline script) and
// returns the serious and critical violations left once the listed contrast cases are taken out.
async function violations() {
  const results = await page.evaluate(async (src) => {
    // Before any await: the driver's own evaluation may eval, what follows it may not.
    if (!window.axe) (0, eval)(src);
    // What is fading in is judged once it has (a button's opacity, a banner's entrance).
    await Promise.all(document.getAnimations()
      .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished.catch(() => {})));
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
    }));
  }, axeSource);
  const allowed = setColours.map(([s]) => s);
  const left = [];
  for (const v of results) {
    if (v.impact !== 'serious' && v.impact !== 'critical') continue;
    let nodes = v.nodes;
    if (v.id === 'color-contrast') {
      const kept = [];
      for (const n of nodes) {
        const isSet = await page.evaluate(([target, sels]) => {
          const el = document.querySelector(target);
          return !!el && sels.some((s) => el.closest(s));
        }, [n.target, allowed]);
        if (!isSet) kept.push(n);
      }
      nodes = kept;
    }
    if (nodes.length) left.push({ ...v, nodes });
  }
  return left;
}

const report = (vs) => vs.map((v) => `${v.id} (${v.impact}): ${v.help}\n  ${v.nodes.map((n) => `${n.target}: ${n.summary}`).join('\n  ')}`).join('\n');

// The root pane, with nothing presented, from wherever the phone is.
async function toRoot() {
  let st = await state();
  if (st.screen.modal) {
    // Its cancel answer: an alert's cancel action is never the one that resets.
    const actions = st.presented.actions ?? [];
    const cancel = actions.find((a) => a.style === 'cancel') ?? actions.find((a) => ['Cancel', 'Abbrechen'].includes(a.title));
    st = await send(st.screen.modal.answers.includes('dismissBrowser') ? { type: 'dismissBrowser' } : { type: 'choose', title: cancel.title });
  }
  while (st.screen.kind !== 'home' && st.screen.pane !== 'root') st = await send({ type: 'back' });
  if (st.screen.kind === 'home') st = await send({ type: 'open' });
  return st;
}

// The root pane's button rows (the last two: "Reset Settings", then "Follow on Twitter").
async function rootButtons() {
  const st = await toRoot();
  return st.screen.sections.flatMap((s) => s.rows).filter((r) => r.kind === 'button');
}

// The panes by the controllers their rows open, so that a path holds in every language.
const paths = {
  root: [],
  white: ['ZPWhiteController'],
  black: ['ZPBlackController'],
  wifi: ['ZPWifiController'],
  bluetooth: ['ZPWhiteController', 'ZPBTListController'],
  history: ['HistoryController'],
};
async function toPane(pane) {
  let st = await toRoot();
  for (const detail of paths[pane]) st = await send({ type: 'tapRow', id: rowBy(st, (r) => r.detail === detail).id });
  assert.equal(st.screen.pane, pane);
  return st;
}
const buttonRow = (st, action) => rowBy(st, (r) => r.kind === 'button' && r.label === action);

// What each state is made of from the root pane (and what of it must still be up once axe has
// run, so that the run judged it); the labels of the root's buttons are found by
// their place (the last three buttons: reset, then the sheet), so that they hold in German.
const states = [
  ['the home screen', async () => { await toRoot(); await send({ type: 'back' }); }],
  ...Object.keys(paths).map((pane) => [`the ${pane} pane`, async () => { await toPane(pane); }]),
  ['the history viewer with its copy menu open', async () => {
    await toPane('history');
    await tid('history-row-0').click({ button: 'right' });
    await tid('history-copy').waitFor();
    return tid('history-copy');
  }],
  ['the reset alert', async () => {
    const buttons = await rootButtons();
    await send({ type: 'tapRow', id: buttons.at(-2).id });
    await tid('alert').waitFor();
    return tid('alert');
  }],
  ['the action sheet, a popover on the tablet', async () => {
    const buttons = await rootButtons();
    const up = await send({ type: 'tapRow', id: buttons.at(-1).id });
    assert.equal(up.screen.modal.kind, up.device.idiom === 'pad' ? 'popover' : 'actionSheet');
    await tid('alert').waitFor();
    return tid('alert');
  }],
  ['the in-app browser', async () => {
    const buttons = await rootButtons();
    const up = await send({ type: 'tapRow', id: buttons.at(-1).id });
    await send({ type: 'choose', title: up.presented.actions[0].title });
    await until(async () => (await state()).presented?.kind === 'browser', 'the in-app browser');
    await tid('browser').waitFor();
    return tid('browser');
  }],
];

// Each style, idiom and language meets each other's values at least once.
const looks = [
  { style: 'light', idiom: 'phone', language: 'en' },
  { style: 'dark', idiom: 'phone', language: 'de' },
  { style: 'light', idiom: 'pad', language: 'de' },
  { style: 'dark', idiom: 'pad', language: 'en' },
];

test('every pane, filled, and what is presented over it, in every look: no serious violation', async () => {
  // Filled: text fields holding SSIDs, a paired device, history lines, the service's Wi-Fi
  // list, a banner and the lock screen beside the phone.
  await post({ type: 'bluetoothAdd', name: 'Kitchen Speaker' });
  await post({ type: 'bluetoothAdd' });
  for (const name of ['Office', 'Cafe']) await post({ type: 'serviceJoin', name });
  await post({ type: 'serviceWifiList' });
  await post({ type: 'serviceLock' });
  await post({ type: 'activatorFire' });
  for (const [pane, key, text] of [['white', 'whiteList1', 'Office'], ['black', 'blackList1', 'Cafe']]) {
    const st = await toPane(pane);
    await send({ type: 'editText', id: rowBy(st, (r) => r.key === key).id, text });
  }
  const history = await toPane('history');
  assert.ok(history.screen.lines.length >= 2, `history: ${history.screen.lines}`);
  await send({ type: 'historyCopy', row: 0 });

  // Every state is checked before the test fails, so that one run names all that is wrong.
  const failed = [];
  for (const look of looks) {
    await toRoot();
    await send({ type: 'device', ...look });
    await page.locator(`[data-testid="phone"][data-style="${look.style}"][data-idiom="${look.idiom}"][lang="${look.language}"]`).waitFor();
    for (const [name, reach] of states) {
      const up = await reach();
      const found = await violations();
      const where = `${name}, ${Object.values(look).join(', ')}`;
      if (found.length) failed.push(`${where}:\n${report(found)}`);
      if (up && !(await up.isVisible())) failed.push(`${where}: gone before axe had judged it`);
    }
  }
  assert.equal(failed.length, 0, failed.join('\n\n'));
  await toRoot();
  await send({ type: 'device', style: 'light', idiom: 'phone', language: 'en' });
});

const focusedId = () => page.evaluate(() => document.activeElement?.dataset?.testid ?? null);
async function press(id, key) {
  await tid(id).focus();
  await page.keyboard.press(key);
}

test('from the page\'s start Tab reaches every control of the root pane and the Control Center, each saying what it is', async () => {
  await toRoot();
  await page.reload();
  await tid('header-title').waitFor();
  const st = await state();
  const want = new Set(['nav-back', 'cc-tile', 'fs-switch']);
  for (const r of st.screen.sections.flatMap((s) => s.rows)) {
    if (r.kind === 'switch') want.add(`switch-${r.key}`);
    else if (r.kind === 'slider') want.add(`slider-${r.key}`);
    else if (r.kind === 'segment') want.add(`segment-${r.value}`);
    else want.add(`row-${r.label}`);
  }
  const reached = new Set();
  for (let i = 0; i < 200 && [...want].some((id) => !reached.has(id)); i++) {
    await page.keyboard.press('Tab');
    reached.add(await focusedId());
  }
  assert.deepEqual([...want].filter((id) => !reached.has(id)), [], 'not reached by Tab');

  const sw = tid('switch-enabled');
  assert.equal(await sw.getAttribute('role'), 'switch');
  assert.match(await sw.getAttribute('aria-checked'), /^(true|false)$/);
  for (const id of ['cc-tile', 'fs-switch']) assert.match(await tid(id).getAttribute('aria-pressed'), /^(true|false)$/);
  assert.equal(await tid('log').getAttribute('aria-live'), 'polite');
  assert.equal(await tid('row-White List Settings').evaluate((el) => el.tagName), 'BUTTON');
  // A segmented control is a radio group named by its section; one stop in the tab order.
  const group = page.locator('[role="radiogroup"]');
  assert.equal(await group.getAttribute('aria-label'), 'Banner Action');
  assert.equal(await group.locator('[tabindex="0"]').count(), 1);
});

test('Enter and Space operate what Tab reaches, the arrows the segments and the slider, Escape cancels', async () => {
  await toRoot();
  const checked = () => tid('switch-enabled').getAttribute('aria-checked');
  const enabledOnDisk = (v) => new RegExp(`<key>enabled</key>\\s*<${v}/>`).test(simulator.readPlist('com.tavrin.zephlox.plist'));
  await press('switch-enabled', 'Space');
  await until(async () => (await checked()) === 'false' && enabledOnDisk(false), 'Enabled off by Space');
  await press('switch-enabled', 'Enter');
  await until(async () => (await checked()) === 'true' && enabledOnDisk(true), 'Enabled on by Enter');
  // The switch shows its flip before the answer is drawn. Actions go out one after another, so
  // once this one is answered the flip's answer has been drawn too, the tile's state with it.
  await page.evaluate(() => window.zephloSim.send({ type: 'open' }));

  for (const [id, key] of [['cc-tile', 'Enter'], ['fs-switch', 'Space']]) {
    const was = await tid(id).getAttribute('aria-pressed');
    await press(id, key);
    await until(async () => (await tid(id).getAttribute('aria-pressed')) !== was, `${id} toggled by ${key}`);
  }

  const banner = async () => rowBy(await state(), (r) => r.key === 'bannerAction').value;
  const from = await banner();
  await press(`segment-${from}`, 'ArrowRight');
  await until(async () => (await banner()) !== from, 'the next segment chosen');
  const to = await banner();
  await until(async () => (await focusedId()) === `segment-${to}`, 'focus on the chosen segment');
  await page.keyboard.press('ArrowLeft');
  await until(async () => (await banner()) === from, 'the segment chosen back');

  const scroll = async () => rowBy(await state(), (r) => r.key === 'scrollSize').value;
  const size = await scroll();
  await press('slider-scrollSize', 'ArrowRight');
  await until(async () => (await scroll()) > size, 'the slider moved by the arrow');

  // A row opens its pane and the keyboard goes with it; Back brings it back to the row.
  for (const [label, key] of [['White List Settings', 'Enter'], ['Black List Settings', 'Space']]) {
    await press(`row-${label}`, key);
    await until(async () => (await focusedId()) === 'nav-back', `the ${label} pane, focus on Back`);
    await page.keyboard.press(key);
    await until(async () => (await focusedId()) === `row-${label}`, `back from ${label}, focus on its row`);
    assert.equal((await state()).screen.pane, 'root');
  }

  // The history's copy menu from the keyboard: it takes the focus, Escape gives it back.
  await press('row-Network History', 'Enter');
  await tid('history-row-0').waitFor();
  await press('history-row-0', 'Shift+F10');
  await until(async () => (await focusedId()) === 'history-copy', 'focus in the copy menu');
  await page.keyboard.press('Escape');
  await tid('history-copy').waitFor({ state: 'detached' });
  assert.equal(await focusedId(), 'history-row-0');
  await press('nav-back', 'Enter');
  await until(async () => (await focusedId()) === 'row-Network History', 'back on the history row');

  // Escape is a modal's cancel: the reset alert goes, nothing is reset, focus is back.
  const plist = simulator.readPlist('com.tavrin.zephlox.plist');
  await press('row-Reset Settings', 'Enter');
  await tid('alert').waitFor();
  assert.ok(await page.evaluate(() => !!document.activeElement.closest('[data-testid="alert"]')), 'focus in the alert');
  await page.keyboard.press('Escape');
  await tid('alert').waitFor({ state: 'detached' });
  await until(async () => (await focusedId()) === 'row-Reset Settings', 'focus back on the row');
  assert.equal(simulator.readPlist('com.tavrin.zephlox.plist'), plist);
});
