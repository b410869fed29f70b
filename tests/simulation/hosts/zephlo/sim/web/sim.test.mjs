// Browser tests of `zephlo sim`: Debian's chromium, driven by playwright-core, against a sim
// started on a fresh device root. Run by ctest (see CMakeLists.txt) or `npm test` with
// ZEPHLO_BINARY set. Screenshots land in ./screenshots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { shots, startSim, launchBrowser, until } from './harness.mjs';

let simulator, root, url, browser, page, prefs, readPlist, run;

before(async () => {
  mkdirSync(shots, { recursive: true });
  simulator = await startSim();
  ({ root, url, prefs, readPlist, run } = simulator);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(url);
});

after(async () => {
  await browser?.close();
  await simulator?.close();
});

const tid = (id) => page.locator(`[data-testid="${id}"]`);

test('the root pane opens from the Settings list with its header, logo and rows', async () => {
  await tid('home-entry').click();
  await tid('header-title').waitFor();
  assert.equal(await tid('header-title').textContent(), 'Zephlo X');
  assert.ok(await tid('nav-wifi').isVisible());
  assert.ok(await tid('row-enabled').isVisible());
  await page.screenshot({ path: path.join(shots, 'root-light.png') });
});

test('flipping Enabled writes false to the file and the change signal shows in the log', async () => {
  await tid('switch-enabled').click();
  await until(() => /<key>enabled<\/key>\s*<false\/>/.test(readPlist('com.tavrin.zephlox.plist')), 'enabled false on disk');
  await until(async () => (await tid('log').textContent()).includes('com.tavrin.zephlox.preferencechanged'), 'the signal in the log');
  await tid('switch-enabled').click();  // back on
  await until(() => /<key>enabled<\/key>\s*<true\/>/.test(readPlist('com.tavrin.zephlox.plist')), 'enabled true on disk');
});

test('dark style gives the dark accent to the switches and the header', async () => {
  await tid('device-style').click();
  await until(async () => (await page.evaluate(() => getComputedStyle(document.querySelector('[data-testid="header-title"]')).color)) === 'rgba(191, 209, 237, 0.55)', 'the dark header colour');
  const onTint = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--switch-on').trim());
  assert.match(onTint.replace(/\s/g, ''), /rgba\(191(\.\d+)?,209(\.\d+)?,237(\.\d+)?,0\.6\)/);
  await page.screenshot({ path: path.join(shots, 'root-dark.png') });
  await tid('device-style').click();  // light again
});

test('the reset alert shows its two actions', async () => {
  await tid('row-Reset Settings').click();
  await tid('alert').waitFor();
  assert.ok(await tid('alert-action-OK').isVisible());
  await page.screenshot({ path: path.join(shots, 'reset-alert.png') });
  await tid('alert-action-Cancel').click();
  await tid('alert').waitFor({ state: 'detached' });
});

test('"Open in Browser" shows the in-app browser on the profile 0.8 s later', async () => {
  await tid('row-Follow on Twitter').click();
  await tid('alert').waitFor();
  await tid('alert-action-Open in Browser').click();
  await tid('browser').waitFor();
  assert.equal(await tid('browser-url').textContent(), 'https://twitter.com/tavrin');
  await tid('browser-done').click();
  await tid('browser').waitFor({ state: 'detached' });
});

test('an SSID typed in the whitelist pane is stored as typed', async () => {
  await tid('row-White List Settings').click();
  await tid('field-whiteList1').fill(' Home Wi-Fi ');
  await tid('field-whiteList1').press('Enter');
  await until(() => readPlist('com.tavrin.zephlox.plist').includes('<string> Home Wi-Fi </string>'), 'the SSID on disk');
  await page.screenshot({ path: path.join(shots, 'whitelist.png') });
  await tid('nav-back').click();
  await tid('header-title').waitFor();
});

test('a history line is deleted from the viewer', async () => {
  run('settings', 'set', 'root', 'wifiLog', 'true');
  await tid('join-ssid').fill('Office');
  await tid('join-button').click();
  await tid('join-ssid').fill('Cafe');
  await tid('join-button').click();
  await until(() => (readPlist('com.tavrin.zephlologx.plist').match(/joined/g) || []).length === 2, 'two history lines');
  await tid('row-Network History').click();
  await tid('history-row-1').waitFor();
  await tid('history-row-0').hover();
  await tid('history-delete-0').click();
  await until(() => (readPlist('com.tavrin.zephlologx.plist').match(/joined/g) || []).length === 1, 'one line left');
  assert.ok(readPlist('com.tavrin.zephlologx.plist').includes('joined Cafe'));
  await tid('nav-back').click();
  await tid('header-title').waitFor();
});

test('with ccBanner off a long press on the tile opens the Settings link', async () => {
  run('settings', 'set', 'root', 'ccBanner', 'false');
  const tile = tid('cc-tile');
  const box = await tile.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(700);
  await page.mouse.up();
  await until(async () => (await tid('log').textContent()).includes('prefs:root=Zephlo%20X'), 'the opened link');
  await page.screenshot({ path: path.join(shots, 'control-center.png') });
});

test('a tap on the tile from another process shows on the page without a reload', async () => {
  const before = await tid('cc-tile').getAttribute('data-selected');
  const started = Date.now();
  run('cc', 'tap');
  const after = before === 'true' ? 'false' : 'true';
  await until(async () => (await tid('cc-tile').getAttribute('data-selected')) === after, 'the tile to change');
  await until(async () => (await tid('switch-enabled').getAttribute('aria-checked')) === after, 'Enabled to change');
  // How long it took (the command's own start-up included) is reported, not asserted: speed is
  // the benchmarks' business.
  console.log(`# the page showed the other process's tap ${Date.now() - started} ms after the command started`);
});

test('a tap on the tile answers with what it set off, and the page fetches nothing more for it', async () => {
  const gets = () => page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/state')).length);
  await page.evaluate(() => performance.setResourceTimingBufferSize(100000));
  const fetched = await gets();
  const taps = 8;
  for (let i = 0; i < taps; i += 1) {
    const before = await tid('cc-tile').getAttribute('data-selected');
    const answered = page.waitForResponse((r) => r.url().endsWith('/api/action'));
    await tid('cc-tile').click();
    const answer = await (await answered).json();
    // The tap's own signal came back to the sim before it answered, and the answer shows it.
    const newest = answer.log.filter((e) => e.seq <= answer.seq).map((e) => e.text);
    assert.ok(newest.includes('com.tavrin.zephlox.preferencechanged'), 'the signal in the answer');
    assert.notEqual(await tid('cc-tile').getAttribute('data-selected'), before);
  }
  // A change from another client, told after all the taps' changes: once the page shows it, it
  // has taken every message before it.
  const other = await (await fetch(url + 'api/action', {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"type":"ccTap"}',
  })).json();
  await until(async () => (await page.evaluate(() => window.zephloSim.state.seq)) >= other.seq, 'the other client\'s tap');
  // That change takes one fetch, or two when the first was answered between its steps; a fetch
  // for any of the page's own taps would make more.
  const more = (await gets()) - fetched;
  assert.ok(more >= 1 && more <= 2, `${more} state fetches for ${taps} taps of the page's own and one of another client`);
});

test('only a banner asked for after the page loaded shows as new', async () => {
  run('activator', 'fire');
  await page.reload();
  await tid('cc-tile').waitFor();
  // The page has its first state once the tile shows; the banner from before stays away.
  await until(async () => (await tid('log').textContent()).includes('com.tavrin.zephlox.activator-on'), 'the earlier request in the log');
  assert.equal(await tid('service-banner').isVisible(), false);
  run('activator', 'fire');
  await until(() => tid('service-banner').isVisible(), 'the new banner');
});

test('past 200 entries the log shows what the state holds, newest first, each once', async () => {
  const post = () => fetch(url + 'api/action', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"type":"ccTap"}' });
  for (let i = 0; i < 210; i += 1) await post();
  const state = await (await post()).json();
  const want = state.log.map((e) => e.seq).reverse();
  assert.equal(want.length, 200);
  const shown = () => tid('log').locator('li').evaluateAll((els) => els.map((e) => Number(e.dataset.seq)));
  await until(async () => (await shown())[0] >= want[0], 'the newest entry');
  const got = await shown();
  // Entries logged meanwhile (the taps' own signals) may be on top; below them, the state's.
  assert.deepEqual(got.slice(got.indexOf(want[0])), want.slice(0, got.length - got.indexOf(want[0])));
  assert.ok(got.every((seq, i) => i === 0 || seq < got[i - 1]), 'newest first, each once');
});

test('a request from another origin is refused', async () => {
  const res = await fetch(url + 'api/state', { headers: { Origin: 'http://evil.example' } });
  assert.equal(res.status, 403);
  const post = await fetch(url + 'api/action', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: '{"type":"open"}' });
  assert.equal(post.status, 415);
});

test('with its root removed the badge says not live; once a command makes the root again it says live and follows other processes', async () => {
  const own = await startSim();
  const tab = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  try {
    await tab.goto(own.url);
    const badge = tab.locator('[data-testid="connection"]');
    const tile = tab.locator('[data-testid="cc-tile"]');
    await until(async () => (await badge.getAttribute('data-state')) === 'live', 'the badge to say live');
    // As a person would: the whole root at once (retried only if something was still in it).
    rmSync(own.root, { recursive: true, force: true, maxRetries: 3 });
    await until(async () => (await badge.getAttribute('data-state')) === 'not-live', 'the badge to say not live');
    assert.equal(await badge.textContent(), 'not live');
    assert.match(await badge.getAttribute('title'), /the device root .* is gone/);
    // The phone is dimmed, the reason over it, and nothing on it can be pressed.
    const veil = tab.locator('[data-testid="not-live"]');
    await veil.waitFor();
    assert.match(await tab.locator('[data-testid="not-live-reason"]').textContent(), /the device root .* is gone/);
    assert.ok(await tab.locator('.screen').evaluate((el) => getComputedStyle(el).filter !== 'none'), 'the screen dimmed');
    assert.ok(await tab.locator('.screen > .content').evaluate((el) => el.inert), 'the screen out of reach');
    await tab.screenshot({ path: path.join(shots, 'not-live.png') });

    own.run('device', 'show');
    await until(async () => (await badge.getAttribute('data-state')) === 'live', 'the badge to say live again');
    await veil.waitFor({ state: 'detached' });
    const before = await tile.getAttribute('data-selected');
    own.run('cc', 'tap');
    await until(async () => (await tile.getAttribute('data-selected')) !== before, "the other process's tap");
  } finally {
    await tab.close();
    await own.close();
  }
});
