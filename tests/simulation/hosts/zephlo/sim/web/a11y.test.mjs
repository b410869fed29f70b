// axe-core over the whole page (the phone and the panels beside it): no serious or critical
// violation, except the contrast of colours that are not the page's to choose, each listed
// below with where it comes from.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startSim, launchBrowser } from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Text drawn in a colour the add-on or the platform sets: [selector, where the colour is from].
const setColours = [
  ['[data-testid="header-byline"]', "the root pane's header byline, the add-on's bylineColor (a light grey)"],
  ['.section-header', "the grouped list's section header grey, the platform's palette (#6d6d72 light)"],
  ['.section-footer', "the grouped list's footer grey, the platform's palette (#6d6d72 light)"],
  ['.alert-btn.destructive', "a destructive action's title, the platform's systemRed (255,59,48 light; 255,69,58 dark)"],
];

let simulator, browser, page;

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
    if (!window.axe) (0, eval)(src);
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
    }));
  }, axeSource);
  const allowed = await page.evaluate((sels) => sels, setColours.map(([s]) => s));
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

const report = (vs) => vs.map((v) => `${v.id} (${v.impact}): ${v.help}\n  ${v.nodes.map((n) => n.target).join('\n  ')}`).join('\n');

test('the root pane, light and dark, and with the reset alert up', async () => {
  let found = await violations();
  assert.deepEqual(found, [], `light:\n${report(found)}`);

  await page.locator('[data-testid="device-style"]').click();
  await page.locator('[data-testid="phone"][data-style="dark"]').waitFor();
  found = await violations();
  assert.deepEqual(found, [], `dark:\n${report(found)}`);

  await page.locator('[data-testid="row-Reset Settings"]').click();
  await page.locator('[data-testid="alert"]').waitFor();
  assert.equal(await page.locator('[data-testid="alert"]').getAttribute('aria-labelledby'), 'modal-title');
  found = await violations();
  assert.deepEqual(found, [], `dark, alert up:\n${report(found)}`);
  await page.keyboard.press('Escape');
  await page.locator('[data-testid="alert"]').waitFor({ state: 'detached' });

  await page.locator('[data-testid="device-style"]').click();
  await page.locator('[data-testid="phone"][data-style="light"]').waitFor();
  await page.locator('[data-testid="row-Reset Settings"]').click();
  await page.locator('[data-testid="alert"]').waitFor();
  found = await violations();
  assert.deepEqual(found, [], `light, alert up:\n${report(found)}`);
  await page.keyboard.press('Escape');
});

test('the controls say what they are and their state', async () => {
  const sw = page.locator('[data-testid="switch-enabled"]');
  assert.equal(await sw.getAttribute('role'), 'switch');
  assert.match(await sw.getAttribute('aria-checked'), /^(true|false)$/);
  for (const id of ['cc-tile', 'fs-switch']) {
    assert.match(await page.locator(`[data-testid="${id}"]`).getAttribute('aria-pressed'), /^(true|false)$/);
  }
  assert.equal(await page.locator('[data-testid="log"]').getAttribute('aria-live'), 'polite');
  assert.equal(await page.evaluate(() => document.querySelector('[data-testid="row-White List Settings"]').tagName), 'BUTTON');
});

// Every pane a root row opens, light and dark; the action sheet on the phone and its popover on
// the tablet.
test('every pane, the sheet and the tablet popover', async () => {
  const st = await (await fetch(`${simulator.url}api/state`)).json();
  assert.equal(st.screen.pane, 'root');
  const links = st.screen.sections.flatMap((s) => s.rows).filter((r) => r.kind === 'link').map((r) => r.label);
  assert.ok(links.length >= 3, `links: ${links}`);
  for (const style of ['light', 'dark']) {
    if ((await page.locator('[data-testid="phone"]').getAttribute('data-style')) !== style) {
      await page.locator('[data-testid="device-style"]').click();
      await page.locator(`[data-testid="phone"][data-style="${style}"]`).waitFor();
    }
    for (const label of links) {
      await page.locator(`[data-testid="row-${label}"]`).click();
      await page.locator('[data-testid="nav-back"]').waitFor();
      await page.locator('[data-testid="header-title"]').waitFor({ state: 'detached' });
      const found = await violations();
      assert.deepEqual(found, [], `${label}, ${style}:\n${report(found)}`);
      await page.locator('[data-testid="nav-back"]').click();
      await page.locator('[data-testid="header-title"]').waitFor();
    }
  }
  await page.locator('[data-testid="device-style"]').click();
  await page.locator('[data-testid="phone"][data-style="light"]').waitFor();

  for (const idiom of ['phone', 'pad']) {
    await page.locator('[data-testid="device-idiom"]').selectOption(idiom);
    await page.locator(`[data-testid="phone"][data-idiom="${idiom}"]`).waitFor();
    await page.locator('[data-testid="row-Follow on Twitter"]').click();
    const sheet = page.locator('[data-testid="alert"]');
    await sheet.waitFor();
    assert.equal(await sheet.getAttribute('data-style'), idiom === 'pad' ? 'popover' : 'actionSheet');
    const found = await violations();
    assert.deepEqual(found, [], `the sheet on the ${idiom}:\n${report(found)}`);
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
  }
  await page.locator('[data-testid="device-idiom"]').selectOption('phone');
});
