// Browser tests of the page's service panel: the stand-in of the Zephlo service acting on the
// settings as they are at each event, what other processes do to the device showing without a
// reload, and the panel driven from the keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { shots, startSim, launchBrowser, until } from './harness.mjs';

let simulator, browser, page, run;

before(async () => {
  mkdirSync(shots, { recursive: true });
  simulator = await startSim();
  ({ run } = simulator);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1400, height: 1200 } });
  await page.goto(simulator.url);
  await tid('cc-tile').waitFor();
});

after(async () => {
  await browser?.close();
  await simulator?.close();
});

const tid = (id) => page.locator(`[data-testid="${id}"]`);
const text = async (id) => (await tid(id).textContent()) ?? '';

// Asks the lock screen and waits for a newer answer than the one shown.
async function lock() {
  const before = await tid('lock-screen').getAttribute('data-seq');
  await tid('service-lock').click();
  await until(async () => (await tid('lock-screen').getAttribute('data-seq')) !== before, 'a new lock screen');
  return tid('lock-screen').getAttribute('data-state');
}

test('flipping "Skip Passcode" and then asking the lock screen shows the change at once', async () => {
  await tid('home-entry').click();
  await tid('row-White List Settings').click();
  await tid('field-whiteList1').fill('Home');
  await tid('field-whiteList1').press('Enter');
  await tid('join-ssid').fill('Home');
  await tid('join-button').click();
  await until(async () => (await text('service-network')).startsWith('Home'), 'Home joined');

  assert.equal(await lock(), 'skipped');
  assert.match(await text('lock-reason'), /whitelisted network Home \("Skip Passcode"\)/);
  assert.equal(await text('lock-title'), 'Unlocked without passcode');

  await tid('switch-useNoPass').click();
  assert.equal(await lock(), 'asked', 'the next lock screen reads the flipped switch');
  assert.equal(await text('lock-title'), 'Enter Passcode');
  assert.match(await text('lock-reason'), /"Skip Passcode" is off/);
  await page.screenshot({ path: path.join(shots, 'service-lock.png') });

  // The same switch from a terminal: the page's next lock screen follows it.
  run('settings', 'set', 'white', 'useNoPass', 'true');
  assert.equal(await lock(), 'skipped');
  await tid('nav-back').click();
  await tid('nav-back').click();
});

test('a network joined in a terminal shows on the page without a reload', async () => {
  // Without the history log the join changes device.plist alone.
  run('settings', 'set', 'root', 'wifiLog', 'false');
  run('service', 'join', 'Cafe', '--rssi', '-70', '--security', 'WPA3');
  await until(async () => (await text('service-network')) === 'Cafe · -70 dBm · WPA3', 'the terminal join on the page');
  run('service', 'leave');
  await until(async () => (await text('service-network')) === 'Not connected', 'the terminal leave on the page');
  assert.equal(await text('service-wifi'), 'On');
});

test('the Wi-Fi list shows the Wi-Fi display options as they are set', async () => {
  run('settings', 'set', 'wifi', 'showRSSI', 'true');
  run('settings', 'set', 'wifi', 'knowNetworks', 'true');
  run('settings', 'set', 'wifi', 'rssiLimit', 'false');
  run('settings', 'set', 'wifi', 'macAddress', 'true');
  run('service', 'join', 'Far Away', '--rssi', '-90');
  run('service', 'join', 'Home', '--rssi', '-55');
  const before = await tid('wifi-list').getAttribute('data-seq');
  await tid('service-wifi-list').click();
  await until(async () => (await tid('wifi-list').getAttribute('data-seq')) !== before, 'the Wi-Fi list');
  const names = await tid('wifi-list').locator('.wl-row[data-name]').evaluateAll((els) => els.map((e) => e.dataset.name));
  assert.ok(names.includes('Home') && !names.includes('Far Away'), `the weak network is hidden: ${names}`);
  assert.ok(await tid('wifi-weak-hidden').isVisible());
  const home = tid('wifi-list').locator('.wl-row[data-name="Home"]');
  assert.ok((await home.textContent()).includes('-55 dBm'), 'the strength is shown');
  assert.ok(await home.evaluate((el) => el.classList.contains('joined')));
  assert.ok((await text('wifi-known')).includes('Far Away'), 'the known networks include it');
  await page.screenshot({ path: path.join(shots, 'service-wifi-list.png') });

  // Shown in the device's language.
  run('device', 'set', 'Language', 'de');
  await until(async () => (await text('wifi-list')).includes('Bekannte Netzwerke'), 'the German words');
  run('device', 'set', 'Language', 'en');
  await until(async () => (await text('wifi-list')).includes('Known Networks'), 'the English words again');
});

test('from the keyboard: a Bluetooth device connects and disconnects, and Wi-Fi is left', async () => {
  await tid('service-bt-name').focus();
  await page.keyboard.type('Car Kit');
  await page.keyboard.press('Enter');
  await until(async () => (await text('service-bt-connected')).includes('Car Kit'), 'the device connected');
  assert.equal(await text('service-bluetooth'), '1 connected');
  await until(async () => (await text('log')).includes('"Car Kit" connected (not trusted)'), 'the action in the log');
  await tid('service-bt-disconnect-0').focus();
  await page.keyboard.press('Enter');
  await until(async () => (await text('service-bluetooth')) === 'None connected', 'the device gone');

  await tid('service-leave').focus();
  await page.keyboard.press('Space');
  await until(async () => (await text('service-network')) === 'Not connected', 'Wi-Fi left');
});

test('with "Connect only White List" and "Alert" on, joining another network turns Wi-Fi off with an alert', async () => {
  run('settings', 'set', 'black', 'onlyWhiteList', 'true');
  run('settings', 'set', 'black', 'alert', 'true');
  await tid('join-ssid').fill('Airport');
  await tid('join-rssi').fill('-65');
  await tid('join-security').selectOption('None');
  await tid('join-button').click();
  await tid('service-alert').waitFor();
  assert.match(await text('service-alert'), /Airport/);
  assert.equal(await text('service-network'), 'Not connected');
  await tid('service-alert-ok').click();
  await tid('service-alert').waitFor({ state: 'hidden' });
  run('settings', 'set', 'black', 'onlyWhiteList', 'false');
});
