// The page looks like the phone: its own font, controls in the window's tint, dark style that
// stays readable, the phone's own words in the device's language, the iPad popover, and the
// presses a person makes with a mouse or a keyboard. Screenshots for the README land in
// ./screenshots/look-*.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { shots, startSim, launchBrowser, pngDecoder, until } from './harness.mjs';
import { assertPicturesOfThesePageSources, matchReadmePicture, recordDigest, updating } from './readme-pictures.mjs';

let simulator, browser, page, scratch, readPlist;

before(async () => {
  mkdirSync(shots, { recursive: true });
  simulator = await startSim();
  ({ readPlist } = simulator);
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  scratch = await pngDecoder(browser); // decodes screenshots into pixels, away from the page
  await page.goto(simulator.url);
  await tid('home-entry').waitFor();
});

after(async () => {
  if (updating) recordDigest();
  await browser?.close();
  simulator?.close();
});

const tid = (id) => page.locator(`[data-testid="${id}"]`);
const state = () => page.evaluate(() => window.zephloSim.state);
const css = (locator, prop) => locator.evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), prop);
const signals = async (name) => ((await state())?.log || []).filter((e) => e.kind === 'signal' && e.text === name).length;
const CHANGED = 'com.tavrin.zephlox.preferencechanged';
const BANNER = 'com.tavrin.zephlox.activator-on';

// "rgba(13, 33, 71, 0.85)" -> [13, 33, 71, 0.85]
function channels(text) {
  const m = String(text).match(/[\d.]+/g);
  assert.ok(m && m.length >= 3, `not a colour: ${text}`);
  return [Number(m[0]), Number(m[1]), Number(m[2]), m.length > 3 ? Number(m[3]) : 1];
}

// The state's [r, g, b, a] as the page draws it: channels on 0-255.
function stateColour(c) {
  return [Math.round(c[0] * 255), Math.round(c[1] * 255), Math.round(c[2] * 255), c[3] ?? 1];
}

function assertColour(actual, expected, what) {
  const a = channels(actual);
  for (let i = 0; i < 3; i++) assert.ok(Math.abs(a[i] - expected[i]) <= 1, `${what}: ${actual}, expected ${expected}`);
  assert.ok(Math.abs(a[3] - expected[3]) <= 0.01, `${what}: ${actual}, expected ${expected}`);
}

// The pixels of an element as shown on screen: {w, h, at(x, y) -> [r, g, b]}.
async function pixels(locator) {
  const png = (await locator.screenshot()).toString('base64');
  const { w, h, data } = await scratch.evaluate(async (b64) => {
    const image = await window.decodePng(b64);
    return { w: image.width, h: image.height, data: Array.from(image.data) };
  }, png);
  return { w, h, at: (x, y) => data.slice((y * w + x) * 4, (y * w + x) * 4 + 3) };
}

// Relative luminance and contrast ratio (WCAG 2).
function luminance([r, g, b]) {
  const lin = (v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);

async function device(fields) {
  const before = await state();
  await page.evaluate((f) => window.zephloSim.send({ type: 'device', ...f }), fields);
  return before;
}

// The root pane, from wherever the phone is (a test that failed half-way leaves it anywhere).
async function openRoot() {
  await page.evaluate(async () => {
    const sim = window.zephloSim;
    if (sim.state.presented) await sim.send({ type: 'dismissBrowser' });
    for (let i = 0; i < 8 && sim.state.screen.kind !== 'home' && sim.state.screen.pane !== 'root'; i++) {
      await sim.send({ type: 'back' });
    }
  });
  if ((await state()).screen.kind === 'home') await tid('home-entry').click();
  await tid('header-title').waitFor();
}

async function fontsReady() {
  await page.evaluate(() => document.fonts.ready);
}

test('the page draws with the font it ships: the header in its Thin and Light faces, loaded from the page', async () => {
  await openRoot();
  const title = tid('header-title');
  assert.match(await css(title, 'font-family'), /^"?Inter"?/);
  assert.equal(await css(title, 'font-weight'), '100');
  assert.equal(await css(tid('header-byline'), 'font-weight'), '300');
  await until(() => page.evaluate(() => document.fonts.check('100 40px Inter') && document.fonts.check('300 15px Inter')
    && [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter' && f.status === 'loaded')
      .map((f) => f.weight).filter((w) => w === '100' || w === '300').length === 2), 'the Thin and Light faces to load');
  // Served by the sim itself, never fetched from elsewhere.
  const fonts = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /\.(otf|ttf|woff2?)$/.test(n)));
  assert.ok(fonts.some((n) => n.endsWith('/fonts/Inter-Thin.otf')), fonts.join(' '));
  assert.ok(fonts.every((n) => n.startsWith(simulator.url)), fonts.join(' '));
  // And the favicon is there (no 404 on every load).
  const icon = await page.evaluate(async () => {
    const res = await fetch(document.querySelector('link[rel="icon"]').href);
    return [res.status, res.headers.get('content-type')];
  });
  assert.deepEqual(icon, [200, 'image/png']);
  await fontsReady();
  await page.screenshot({ path: path.join(shots, 'look-light.png') });
  await matchReadmePicture(scratch, path.join(shots, 'look-light.png'), 'look-light.png');
});

test('the slider and the alert buttons take the window tint, in light and dark style', async () => {
  await openRoot();
  for (const style of ['light', 'dark']) {
    if ((await state()).device.style !== style) {
      await device({ style });
      await until(async () => (await state()).device.style === style, `${style} style`);
    }
    const st = await state();
    assert.ok(Array.isArray(st.windowTint), `the ${style} window has a tint`);
    const tint = stateColour(st.windowTint);
    assertColour(await css(tid('slider-scrollSize'), '--tint'), tint, `${style} slider`);
    await tid('row-Reset Settings').click();
    await tid('alert').waitFor();
    assertColour(await css(tid('alert-action-Cancel'), 'color'), tint, `${style} alert button`);
    await tid('alert-action-Cancel').click();
    await tid('alert').waitFor({ state: 'detached' });
  }
  await device({ style: 'light' });
  await until(async () => (await state()).device.style === 'light', 'light style');
});

test('in dark style the slider track and the logo stay readable on their backgrounds', async () => {
  await openRoot();
  await device({ style: 'dark' });
  await until(async () => (await state()).device.style === 'dark' && (await page.locator('.phone.style-dark').count()) === 1, 'dark style');
  await tid('slider-scrollSize').scrollIntoViewIfNeeded();
  const slider = await pixels(tid('slider-scrollSize'));
  const mid = Math.floor(slider.h / 2);
  const track = slider.at(Math.floor(slider.w * 0.95), mid); // right of the thumb: the unfilled track
  const cell = slider.at(Math.floor(slider.w * 0.95), 1);
  assert.ok(luminance(track) < 0.12, `the dark track is dark: ${track}`);
  assert.ok(contrast(track, cell) > 1.2, `the dark track shows on its cell: ${track} on ${cell}`);

  await page.locator('.content').evaluate((el) => { el.scrollTop = 0; });
  const logo = await pixels(page.locator('.title-image'));
  const bar = logo.at(0, 0);
  let best = 1;
  for (let y = 0; y < logo.h; y++) for (let x = 0; x < logo.w; x++) best = Math.max(best, contrast(logo.at(x, y), bar));
  assert.ok(best >= 3, `the logo stands out from the dark bar (best contrast ${best.toFixed(2)})`);
  await page.locator('.content').evaluate((el) => { el.scrollTop = Number(el.dataset.initialScroll) || 0; });
  await fontsReady();
  await page.screenshot({ path: path.join(shots, 'look-dark.png') });
  await matchReadmePicture(scratch, path.join(shots, 'look-dark.png'), 'look-dark.png');
  await device({ style: 'light' });
  await until(async () => (await state()).device.style === 'light', 'light style');
});

test('with the device in German the phone\'s own words are German', async () => {
  await openRoot();
  await tid('device-language').selectOption('de');
  await until(async () => (await tid('nav-back').textContent()).includes('Einstellungen'), 'the German back button');
  assert.equal(await page.locator('#phone').getAttribute('lang'), 'de');
  assert.ok((await tid('row-enabled').textContent()).includes('Aktiviert'), 'the bundle\'s German too');
  await fontsReady();
  await page.screenshot({ path: path.join(shots, 'look-german.png') });
  await matchReadmePicture(scratch, path.join(shots, 'look-german.png'), 'look-german.png');

  await tid('row-Whitelist-Einstellungen').click();
  await until(async () => (await tid('nav-back').textContent()).includes('Zurück'), 'Zurück on a sub-pane');
  await tid('nav-back').click();
  await tid('header-title').waitFor();

  await tid('row-Auf Twitter folgen').click();
  await tid('alert-action-Im Browser öffnen').click();
  await tid('browser').waitFor();
  assert.equal(await tid('browser-done').textContent(), 'Fertig');
  await tid('browser-done').click();
  await tid('browser').waitFor({ state: 'detached' });

  await tid('nav-back').click();
  await tid('home-entry').waitFor();
  assert.ok((await tid('phone').textContent()).includes('Einstellungen'), 'the Settings list\'s title');

  await tid('device-language').selectOption('en');
  await until(async () => (await tid('phone').textContent()).includes('Settings'), 'English again');
});

test('on the iPad the "Follow on tavrin" popover, which has no Cancel, closes on a tap outside it', async () => {
  await device({ idiom: 'pad' });
  await until(async () => (await state()).device.idiom === 'pad', 'the pad idiom');
  await openRoot();
  const urlsBefore = ((await state()).log || []).filter((e) => e.kind === 'url').length;
  await tid('row-Follow on Twitter').click();
  await tid('alert').waitFor();
  assert.equal(await tid('alert').getAttribute('data-style'), 'popover');
  assert.equal(await tid('alert-action-Cancel').count(), 0);
  await fontsReady();
  await page.screenshot({ path: path.join(shots, 'look-pad.png') });
  await matchReadmePicture(scratch, path.join(shots, 'look-pad.png'), 'look-pad.png');

  // A tap on the screen beside the popover, not on it.
  const box = await tid('alert').boundingBox();
  const outside = await tid('popover-outside').boundingBox();
  await page.mouse.click(outside.x + 20, Math.max(outside.y + 80, box.y - 40));
  await tid('alert').waitFor({ state: 'detached' });
  const st = await state();
  assert.equal(st.presented, null);
  assert.equal((st.log || []).filter((e) => e.kind === 'url').length, urlsBefore, 'no action ran');

  await device({ idiom: 'phone' });
  await until(async () => (await state()).device.idiom === 'phone', 'the phone idiom');
});

test('a double click on a switch toggles it twice', async () => {
  await openRoot();
  const sw = tid('switch-sound');
  const shown = await sw.getAttribute('aria-checked');
  const posted = await signals(CHANGED);
  await sw.dblclick();
  await until(async () => (await signals(CHANGED)) >= posted + 2, 'two writes');
  await until(async () => (await tid('switch-sound').getAttribute('aria-checked')) === shown, 'the switch drawn from the file');
  const stored = readPlist('com.tavrin.zephlox.plist').match(/<key>sound<\/key>\s*<(true|false)\/>/);
  assert.ok(stored, 'sound is on disk');
  assert.equal(stored[1], shown, 'two toggles leave the switch where it was');
});

test('the tile and the Flipswitch switch are long-pressed from the keyboard: a key held 500 ms, or the menu key', async () => {
  await openRoot();
  // A barrier: actions go out one after another, so once this one is answered every earlier
  // one (a tap at key up, say) has been answered too. "open" on a shown pane changes nothing.
  const settled = () => page.evaluate(() => window.zephloSim.send({ type: 'open' }));
  const selected = await tid('cc-tile').getAttribute('data-selected');

  const banners = await signals(BANNER);
  await tid('cc-tile').focus();
  await page.keyboard.down('Space');
  await until(async () => (await signals(BANNER)) === banners + 1, 'the long press while Space is held');
  await page.keyboard.up('Space');
  await settled();
  assert.equal(await tid('cc-tile').getAttribute('data-selected'), selected, 'no tap after the long press');

  await tid('fs-switch').focus();
  const state0 = await tid('fs-switch').getAttribute('data-state');
  await page.keyboard.press('ContextMenu');
  await until(async () => (await signals(BANNER)) === banners + 2, 'the alternate action on the menu key');
  await settled();
  assert.equal(await tid('fs-switch').getAttribute('data-state'), state0, 'the switch was not toggled');
});

test('the network history viewer without a log shows zero rows and nothing else', async () => {
  await openRoot();
  assert.equal(readPlist('com.tavrin.zephlologx.plist'), '', 'no history log yet');
  await tid('row-Network History').click();
  await tid('nav-trash').waitFor();
  assert.equal(await page.locator('[data-testid^="history-row-"]').count(), 0);
  assert.equal((await page.locator('.screen .content').textContent()).trim(), '');
  await tid('nav-back').click();
  await tid('header-title').waitFor();
});

test('an SSID field shows its clear button while it is edited, a caret and no focus ring', async () => {
  await openRoot();
  await tid('row-White List Settings').click();
  const field = tid('field-whiteList2');
  const clear = tid('field-clear-whiteList2');
  await field.click();
  await field.pressSequentially('Guest');
  assert.ok(await clear.isVisible(), 'the clear button while editing');
  assert.equal(await css(field, 'outline-style'), 'none');
  assert.equal(await css(field, 'box-shadow'), 'none');
  await clear.click();
  assert.equal(await field.inputValue(), '');
  assert.ok(await field.evaluate((el) => document.activeElement === el), 'the field is still edited');
  await field.pressSequentially('Lobby');
  await field.press('Enter');
  await until(() => readPlist('com.tavrin.zephlox.plist').includes('<string>Lobby</string>'), 'the SSID on disk');
  await until(async () => !(await clear.isVisible()), 'no clear button once editing ends');
  await tid('nav-back').click();
  await tid('header-title').waitFor();
});

test('keyboard focus on the phone is drawn as the phone draws it, not as a web form\'s ring', async () => {
  await openRoot();
  const row = tid('row-Network History');
  const rest = await css(row, 'background-color');
  await tid('switch-wifiLog').focus();
  await page.keyboard.press('Tab'); // onto the row, from the keyboard
  assert.ok(await row.evaluate((el) => el === document.activeElement && el.matches(':focus-visible')));
  assert.equal(await css(row, 'outline-style'), 'none');
  assert.notEqual(await css(row, 'background-color'), rest, 'the focused row is highlighted');
  await tid('switch-wifiLog').focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  const sw = tid('switch-wifiLog');
  assert.ok(await sw.evaluate((el) => el.matches(':focus-visible')));
  assert.equal(await css(sw, 'outline-style'), 'none');
  assert.notEqual(await css(sw, 'box-shadow'), 'none', 'the focused switch has its halo');
});

test('"Join" empties its field once the network is joined, and a lost connection\'s error goes when the server answers again', async () => {
  await tid('join-ssid').fill('Office');
  await tid('join-button').click();
  await until(async () => (await tid('join-ssid').inputValue()) === '', 'the field emptied');

  await page.route('**/api/state', (route) => route.abort());
  await page.evaluate(() => window.zephloSim.refresh());
  await tid('error-bar').waitFor();
  await page.unroute('**/api/state');
  await page.evaluate(() => window.zephloSim.refresh());
  await tid('error-bar').waitFor({ state: 'hidden' });
});

// What each platform version draws (platform-look.js): either side of the segmented control's
// change (1665.15) and of the notch (1443.0), phone and pad, light and dark.
const LOOKS = [
  { version: 1348.0, idiom: 'phone', style: 'light', frame: 'home-button', bar: 'carrier', segmented: 'flat' },
  { version: 1443.0, idiom: 'phone', style: 'dark', frame: 'notch', bar: 'notch', segmented: 'flat' },
  { version: 1665.15, idiom: 'phone', style: 'light', frame: 'notch', bar: 'notch', segmented: 'raised' },
  { version: 1751.108, idiom: 'phone', style: 'dark', frame: 'notch', bar: 'notch', segmented: 'raised' },
  { version: 1348.0, idiom: 'pad', style: 'dark', frame: 'pad-home-button', bar: 'carrier', segmented: 'flat' },
  { version: 1751.108, idiom: 'pad', style: 'light', frame: 'pad-home-button', bar: 'clock-left', segmented: 'raised' },
];

async function showDevice(fields) {
  await device(fields);
  await until(async () => {
    const d = (await state()).device;
    return Object.entries(fields).every(([k, v]) => d[k] === v);
  }, `the device ${JSON.stringify(fields)}`);
}

const serviceSend = (action) => page.evaluate((a) => window.zephloSim.send(a), action);

test('each platform version and idiom draws its own frame, status bar and segmented control, light and dark', async () => {
  await serviceSend({ type: 'serviceJoin', name: 'Home Wi-Fi', rssi: -50, security: 'WPA2' });
  await serviceSend({ type: 'serviceWifiList' });
  try {
    for (const look of LOOKS) {
      const what = `${look.version} ${look.idiom} ${look.style}`;
      await showDevice({ platformVersion: look.version, idiom: look.idiom, style: look.style });
      await openRoot();
      const phone = tid('phone');
      assert.equal(await phone.getAttribute('data-frame'), look.frame, `${what}: the frame`);
      const homeButton = look.frame !== 'notch';
      assert.equal(await tid('home-button').count(), homeButton ? 1 : 0, `${what}: the home button`);
      assert.equal(await tid('notch').count(), homeButton ? 0 : 1, `${what}: the notch`);
      const corner = parseFloat(await css(page.locator('.screen'), 'border-top-left-radius'));
      assert.ok(homeButton ? corner === 0 : corner > 20, `${what}: the screen's corners (${corner}px)`);

      // The segmented control: flat, outlined and filled in the tint; or raised on a grey track,
      // the tint nowhere.
      const tint = stateColour((await state()).windowTint);
      const seg = page.locator('.segmented');
      const selected = page.locator('.segment.selected');
      assert.equal(await phone.getAttribute('data-segmented'), look.segmented, `${what}: the segmented style`);
      if (look.segmented === 'flat') {
        assertColour(await css(selected, 'background-color'), tint, `${what}: the selected segment`);
        assertColour(await css(seg, 'border-top-color'), tint, `${what}: the outline`);
      } else {
        assert.equal(await css(seg, 'border-top-width'), '0px', `${what}: no outline`);
        const raised = channels(await css(selected, 'background-color'));
        const track = channels(await css(seg, 'background-color'));
        assert.ok(look.style === 'dark' ? luminance(raised) > luminance(track) : luminance(raised) > 0.95,
          `${what}: the chosen segment stands out from its track: ${raised} on ${track}`);
        assert.notDeepEqual(raised.slice(0, 3), tint.slice(0, 3), `${what}: the tint is not the raised segment's`);
        assert.notEqual(await css(selected, 'box-shadow'), 'none', `${what}: the raised segment's shadow`);
        const text = channels(await css(selected, 'color'));
        assert.ok(contrast(text, raised) > 4.5, `${what}: the chosen title reads on it`);
      }

      // The status bar of the era, with the joined network's Wi-Fi at full strength and cellular.
      assert.ok(await tid('statusbar').evaluate((el, k) => el.classList.contains(`sb-${k}`), look.bar), `${what}: the status bar`);
      assert.equal(await tid('sb-wifi').getAttribute('data-bars'), '3', `${what}: Wi-Fi at -50 dBm`);
      assert.equal(await tid('sb-cellular').count(), 1, `${what}: cellular`);
      const barText = await tid('statusbar').textContent();
      assert.equal(barText.includes('Carrier'), look.bar === 'carrier', `${what}: the carrier's name: ${barText}`);
      const sbBox = await tid('statusbar').boundingBox();
      const timeBox = await page.locator('.sb-time').boundingBox();
      const centred = Math.abs(timeBox.x + timeBox.width / 2 - (sbBox.x + sbBox.width / 2)) < 4;
      assert.equal(centred, look.bar === 'carrier', `${what}: the time centred only beside the carrier`);

      // The service's lock screen and Wi-Fi list are the phone's: in its style.
      for (const id of ['wifi-list', 'lock-screen']) {
        const bg = await pixels(tid(id));
        const lum = luminance(bg.at(Math.floor(bg.w / 2), bg.h - 4));
        assert.ok(look.style === 'dark' ? lum < 0.12 : lum > (id === 'lock-screen' ? 0.1 : 0.8), `${what}: ${id} in the ${look.style} style (${lum.toFixed(2)})`);
      }
    }
  } finally {
    await showDevice({ platformVersion: 1751.108, idiom: 'phone', style: 'light' });
  }
});

test('the status bar shows the joined network\'s strength, cellular only while it is on, and neither Wi-Fi nor LTE once Wi-Fi is left with cellular off', async () => {
  await openRoot();
  const cases = [[-50, '3'], [-65, '2'], [-82, '1']];
  for (const [rssi, bars] of cases) {
    await serviceSend({ type: 'serviceJoin', name: 'Home Wi-Fi', rssi, security: 'WPA2' });
    await until(async () => (await tid('sb-wifi').getAttribute('data-bars')) === bars, `${bars} bars at ${rssi} dBm`);
  }
  assert.equal(await tid('sb-data').count(), 0, 'on Wi-Fi no data type');
  await serviceSend({ type: 'serviceLeave' });
  await until(async () => (await tid('sb-wifi').count()) === 0, 'no Wi-Fi once left');
  assert.equal(await tid('sb-data').textContent(), 'LTE');
  simulator.run('device', 'set', 'CellularData', 'false');
  try {
    await until(async () => (await tid('sb-cellular').count()) === 0, 'no cellular while it is off');
    assert.equal(await tid('sb-data').count(), 0);
  } finally {
    simulator.run('device', 'set', 'CellularData', 'true');
  }
  await until(async () => (await tid('sb-cellular').count()) === 1, 'cellular again');
});

test('the lock screen shows the time and, while the passcode is asked, its prompt; the joined network heads the Wi-Fi list', async () => {
  await serviceSend({ type: 'serviceJoin', name: 'Alpha', rssi: -60, security: 'WPA2' });
  await serviceSend({ type: 'serviceJoin', name: 'Home', rssi: -55, security: 'WPA2' });
  // Each answer is told by its seq: the one before may have said the same.
  const lock = async () => {
    const before = await tid('lock-screen').getAttribute('data-seq');
    await serviceSend({ type: 'serviceLock' });
    await until(async () => (await tid('lock-screen').getAttribute('data-seq')) !== before, 'a new lock screen');
    return tid('lock-screen').getAttribute('data-state');
  };
  assert.equal(await lock(), 'asked');
  assert.match(await tid('lock-time').textContent(), /^\d{1,2}:\d{2}$/);
  assert.ok((await tid('lock-date').textContent()).length > 3, 'the date');
  assert.ok(await tid('lock-prompt').isVisible(), 'the passcode prompt');
  assert.equal(await tid('lock-prompt').locator('span').count(), 6);

  simulator.run('settings', 'set', 'white', 'whiteList1', 'Home');
  try {
    assert.equal(await lock(), 'skipped');
    assert.ok(!(await tid('lock-prompt').isVisible()), 'no prompt when it is skipped');
    assert.match(await tid('lock-time').textContent(), /^\d{1,2}:\d{2}$/);
  } finally {
    simulator.run('settings', 'set', 'white', 'whiteList1', '');
  }

  const listed = await tid('wifi-list').getAttribute('data-seq');
  await serviceSend({ type: 'serviceWifiList' });
  await until(async () => (await tid('wifi-list').getAttribute('data-seq')) !== listed, 'a new Wi-Fi list');
  const first = tid('wifi-row-0');
  await until(async () => (await first.getAttribute('data-name')) === 'Home', 'the joined network first');
  assert.ok(await first.evaluate((el) => el.classList.contains('joined')));
  // In the Wi-Fi switch's group, above the other networks.
  assert.ok(await first.evaluate((el) => el.parentElement.querySelector('.wl-head') !== null));
  const names = await tid('wifi-list').locator('.wl-row[data-name]').evaluateAll((els) => els.map((e) => e.dataset.name));
  assert.equal(names.filter((n) => n === 'Home').length, 1, `listed once: ${names}`);
  assert.ok(names.includes('Alpha'), `the other one too: ${names}`);
});

test('an empty SSID field shows the placeholder its row sets, and none when it sets none', async () => {
  await openRoot();
  await tid('row-White List Settings').click();
  const field = tid('field-whiteList3');
  await field.waitFor();
  assert.equal(await field.inputValue(), '');
  assert.equal(await field.getAttribute('placeholder'), null, 'the add-on\'s rows set no placeholder');
  // The same pane with a placeholder on one row, as a row that set one would come.
  await page.route('**/api/state', async (route) => {
    const res = await route.fetch();
    const st = await res.json();
    for (const sec of st.screen.sections || []) {
      for (const row of sec.rows || []) if (row.key === 'whiteList3') row.placeholder = 'Network name';
    }
    await route.fulfill({ response: res, json: st });
  });
  try {
    await page.evaluate(() => window.zephloSim.refresh());
    await until(async () => (await field.getAttribute('placeholder')) === 'Network name', 'the row\'s placeholder');
    assert.equal(await tid('field-whiteList2').getAttribute('placeholder'), null, 'only on its own row');
  } finally {
    await page.unroute('**/api/state');
  }
  await page.evaluate(() => window.zephloSim.refresh());
  await until(async () => (await field.getAttribute('placeholder')) === null, 'none again');
  await tid('nav-back').click();
  await tid('header-title').waitFor();
});

test('the README\'s pictures were taken from the page as it is', { skip: updating }, () => {
  assertPicturesOfThesePageSources();
});
