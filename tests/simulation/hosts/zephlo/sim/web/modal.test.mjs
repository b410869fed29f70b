// What is presented on the phone is part of the one screen every tab draws: two tabs on one
// sim, the alert opened in one shows in the other, an answer from either (or from another
// client) closes it in both, what it blocks is refused with its reason, and the keyboard stays
// inside it (Escape being its cancel answer).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSim, launchBrowser, until } from './harness.mjs';

let simulator, browser, a, b;

before(async () => {
  simulator = await startSim();
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  a = await context.newPage();
  b = await context.newPage();
  await a.goto(simulator.url);
  await b.goto(simulator.url);
  await a.locator('[data-testid="home-entry"]').click();
  for (const page of [a, b]) await page.locator('[data-testid="header-title"]').waitFor();
});

after(async () => {
  await browser?.close();
  await simulator?.close();
});

const tid = (page, id) => page.locator(`[data-testid="${id}"]`);
const both = (fn) => Promise.all([a, b].map(fn));
const focusedId = (page) => page.evaluate(() => document.activeElement?.dataset?.testid ?? null);
const focusInAlert = (page) =>
  page.evaluate(() => !!document.activeElement?.closest('[data-testid="alert"], [data-testid="browser"]'));
const state = async () => (await fetch(`${simulator.url}api/state`)).json();

function rowId(st, label) {
  for (const s of st.screen.sections) for (const r of s.rows) if (r.label === label) return r.id;
  throw new Error(`no row "${label}"`);
}

async function openReset(page) {
  await tid(page, 'row-Reset Settings').click();
  await both((p) => tid(p, 'alert').waitFor());
}

test('an alert opened in one tab shows in the other; answered there it closes in both', async () => {
  await tid(a, 'row-Reset Settings').focus();
  await a.keyboard.press('Enter');
  await both((p) => tid(p, 'alert').waitFor());
  for (const page of [a, b]) {
    assert.equal(await tid(page, 'alert').getAttribute('role'), 'alertdialog');
    assert.ok(await tid(page, 'alert-action-OK').isVisible());
  }
  // Focus went into the alert in the tab that had it on the phone, and Tab keeps it there.
  assert.ok(await focusInAlert(a));
  for (let i = 0; i < 5; i++) {
    await a.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
    assert.ok(await focusInAlert(a), `focus left the alert after ${i + 1} presses`);
  }

  await tid(b, 'alert-action-Cancel').click();
  await both((p) => tid(p, 'alert').waitFor({ state: 'detached' }));
  // Back where it was before the alert, though the answer came from the other tab.
  await until(async () => (await focusedId(a)) === 'row-Reset Settings', 'focus back on the row');
});

test('a tap behind the alert is refused with 409, shown plainly, and changes nothing', async () => {
  await openReset(a);
  const before = await state();
  const plist = simulator.readPlist('com.tavrin.zephlox.plist');
  const white = rowId(before, 'White List Settings');

  // The page's own sending, as a tap would: the reason is shown, the modal stays.
  assert.equal(await b.evaluate((id) => window.zephloSim.send({ type: 'tapRow', id }), white), null);
  await tid(b, 'error-bar').waitFor();
  assert.match(await tid(b, 'error-text').textContent(), /^Not done: the alert "Reset Settings" is shown: answer it first/);
  // The dimmed layer takes the pointer: nothing behind it is reached.
  await tid(b, 'alert').locator('xpath=..').click({ position: { x: 10, y: 200 } });

  const res = await fetch(`${simulator.url}api/action`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ type: 'open' }),
  });
  assert.equal(res.status, 409);
  assert.match((await res.json()).error, /answer it first/);

  const after = await state();
  assert.equal(after.screen.pane, 'root');
  assert.equal(after.screen.depth, before.screen.depth);
  assert.deepEqual(after.presented, before.presented);
  assert.equal(simulator.readPlist('com.tavrin.zephlox.plist'), plist);
  for (const page of [a, b]) assert.ok(await tid(page, 'alert').isVisible());

  // Answered by another client: gone from both tabs, and the refusal with it.
  const answer = await fetch(`${simulator.url}api/action`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ type: 'choose', title: 'Cancel' }),
  });
  assert.equal(answer.status, 200);
  await both((p) => tid(p, 'alert').waitFor({ state: 'detached' }));
  await tid(b, 'error-bar').waitFor({ state: 'hidden' });
});

test('Escape is the cancel answer of an alert, a sheet and the in-app browser', async () => {
  const plist = simulator.readPlist('com.tavrin.zephlox.plist');
  await openReset(a);
  await a.keyboard.press('Escape');
  await both((p) => tid(p, 'alert').waitFor({ state: 'detached' }));
  assert.equal(simulator.readPlist('com.tavrin.zephlox.plist'), plist, 'Cancel resets nothing');

  // The sheet, from the other tab this time, its Escape in the first.
  await tid(b, 'row-Follow on Twitter').click();
  await both((p) => tid(p, 'alert').waitFor());
  assert.equal(await tid(a, 'alert').getAttribute('data-style'), 'actionSheet');
  assert.ok(await focusInAlert(a), 'focus moved into the sheet in the tab that did not open it');
  await a.keyboard.press('Escape');
  await both((p) => tid(p, 'alert').waitFor({ state: 'detached' }));

  await tid(a, 'row-Follow on Twitter').click();
  await tid(a, 'alert-action-Open in Browser').click();
  await both((p) => tid(p, 'browser').waitFor());
  assert.equal(await focusedId(b), 'browser-done');
  await b.keyboard.press('Escape');
  await both((p) => tid(p, 'browser').waitFor({ state: 'detached' }));
  assert.equal((await state()).screen.modal, null);
});
