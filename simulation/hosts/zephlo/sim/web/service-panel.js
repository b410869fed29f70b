// The Service card, the stand-in of the Zephlo service: its banner and alert, the device's
// Wi-Fi, cellular and Bluetooth as it left them, its lock screen and Wi-Fi list, the Wi-Fi
// settings it asked for, and the events sent to it.
import { $, h, setText } from './dom.js';
import { send } from './connection.js';
import { fmtTime } from './values.js';
import { words } from './words.js';
import { renderWifiList } from './wifi-list.js';

const BANNER_SHOW_MS = 5000;

// Undefined until the first state comes: a banner or an alert from before the page connected
// is not new.
let bannerSeq;
let bannerTimers = [];
let alertSeq;
let wifiKey = null;
let lockKey = null;
let svcBtKey = null;

function bannerMeta(b) {
  const parts = [b.sound ? 'sound and vibration' : 'silent', `tap: ${b.tap ?? ''}`];
  if (b.clearGesture) {
    parts.push(`${b.clearGesture} clears notifications${b.scrollSize != null ? `, scroll size ${b.scrollSize}` : ''}`);
  }
  return parts.join(' · ');
}

function renderBanner(b) {
  const card = $('service-banner');
  if (bannerSeq === undefined) {
    bannerSeq = b && typeof b === 'object' ? b.seq : null;
    return;
  }
  if (!b || typeof b !== 'object' || b.seq === bannerSeq) return;
  bannerSeq = b.seq;
  bannerTimers.forEach(clearTimeout);
  $('service-banner-title').textContent = b.title == null ? '' : String(b.title);
  $('service-banner-text').textContent = b.message == null ? '' : String(b.message);
  $('service-banner-meta').textContent = bannerMeta(b);
  card.dataset.seq = String(b.seq);
  card.dataset.sound = String(!!b.sound);
  card.hidden = false;
  card.classList.remove('fading');
  void card.offsetWidth; // restart the entrance animation
  card.classList.add('shown');
  $('banner-empty').hidden = true;
  bannerTimers = [
    setTimeout(() => card.classList.add('fading'), BANNER_SHOW_MS),
    setTimeout(() => {
      card.hidden = true;
      card.classList.remove('shown', 'fading');
      $('banner-empty').hidden = false;
    }, BANNER_SHOW_MS + 800),
  ];
}

// The alert stays until OK is pressed, as on the phone; only one raised after the page loaded.
function renderAlert(al) {
  if (alertSeq === undefined) {
    alertSeq = al && typeof al === 'object' ? al.seq : null;
    return;
  }
  if (!al || typeof al !== 'object' || al.seq === alertSeq) return;
  alertSeq = al.seq;
  $('service-alert-title').textContent = al.title == null ? '' : String(al.title);
  $('service-alert-message').textContent = al.message == null ? '' : String(al.message);
  $('service-alert').hidden = false;
}

function renderServiceDevice(d, paired) {
  setText('svc-wifi', d.wifiOn === false ? 'Off' : 'On');
  const j = d.joined && typeof d.joined === 'object' ? d.joined : null;
  setText('svc-network', j ? `${j.name ?? ''} · ${j.rssi ?? ''} dBm · ${j.security ?? ''}` : 'Not connected');
  $('svc-network').classList.toggle('missing', !j);
  setText('svc-cellular', d.cellularData === false
    ? `Off${d.cellularOffByService ? ' (turned off by the service)' : ''}` : 'On');
  const connected = Array.isArray(d.connectedBluetooth) ? d.connectedBluetooth.map(String) : [];
  setText('svc-bluetooth', connected.length ? `${connected.length} connected` : 'None connected');

  const names = (Array.isArray(paired) ? paired : [])
    .map((p) => (p && typeof p.name === 'string' ? p.name : null)).filter((n) => n);
  const key = JSON.stringify([connected, names]);
  if (key === svcBtKey) return;
  svcBtKey = key;
  $('svc-bt-paired').replaceChildren(...names.map((n) => h('option', { value: n })));
  const ul = $('svc-bt-connected');
  ul.replaceChildren(...connected.map((name, i) =>
    h('li', { testid: `service-bt-connected-${i}` },
      h('span', { class: 'bt-name', text: name }),
      h('button', {
        type: 'button', class: 'btn small secondary', text: 'Disconnect',
        'aria-label': `Disconnect ${name}`, testid: `service-bt-disconnect-${i}`,
        onclick: () => send({ type: 'serviceBluetoothDisconnect', name }),
      }))));
}

// The lock screen: the clock and date on the wallpaper and, below them, what the service last
// did when the screen locked: the passcode asked for (its prompt and six empty places), or the
// phone unlocked without it; the reason the service gave under either.
function renderLock(lock) {
  const key = JSON.stringify([lock, words.lockAsked]);
  if (key === lockKey) return;
  lockKey = key;
  const el = $('lock-screen');
  const prompt = $('lock-prompt');
  if (!lock || typeof lock !== 'object') {
    el.dataset.state = 'none';
    setText('lock-title', 'Not asked yet');
    setText('lock-reason', 'Press "Lock screen" to ask for the passcode.');
    prompt.hidden = true;
    return;
  }
  el.dataset.state = lock.skipped ? 'skipped' : 'asked';
  el.dataset.seq = String(lock.seq);
  setText('lock-title', lock.skipped ? words.lockSkipped : words.lockAsked);
  setText('lock-reason', lock.reason == null ? '' : String(lock.reason));
  prompt.hidden = !!lock.skipped;
  el.classList.remove('flash');
  void el.offsetWidth; // a new answer flashes, even when it says the same
  el.classList.add('flash');
}

export function renderService(st) {
  const svc = st.service && typeof st.service === 'object' ? st.service : {};
  const d = svc.device && typeof svc.device === 'object' ? svc.device : {};
  // The phone's own screens in the card (banner, alert, lock screen, Wi-Fi list) take its style.
  $('service-card').dataset.style = st.device?.style === 'dark' ? 'dark' : 'light';
  renderBanner(svc.banner);
  renderAlert(svc.alert);
  renderServiceDevice(d, st.device?.pairedBluetoothDevices);
  renderLock(svc.lockScreen);
  renderWifiList(svc.wifiList, d.wifiOn);

  const wifi = (Array.isArray(st.log) ? st.log : []).filter((e) => e && e.kind === 'wifi');
  const key = JSON.stringify(wifi.map((e) => e.seq));
  if (key !== wifiKey) {
    wifiKey = key;
    const ul = $('wifi-requests');
    ul.replaceChildren(...wifi.slice().reverse().map((e) =>
      h('li', null, h('time', { text: fmtTime(e.time) }), ' ', h('span', { text: e.text ?? '' }))));
    if (!wifi.length) ul.append(h('li', { class: 'hint', text: 'None yet.' }));
  }
}

export function bindServiceControls() {
  $('join-form').addEventListener('submit', (e) => {
    e.preventDefault();
    // Cleared once joined, unless the next name is already being typed.
    const name = $('join-ssid').value;
    const action = { type: 'serviceJoin', name, security: $('join-security').value };
    const rssi = $('join-rssi').value.trim();
    if (rssi !== '') action.rssi = Number(rssi);
    send(action).then((ok) => {
      if (ok && $('join-ssid').value === name) $('join-ssid').value = '';
    });
  });
  $('svc-leave').addEventListener('click', () => send({ type: 'serviceLeave' }));
  $('svc-wifi-list').addEventListener('click', () => send({ type: 'serviceWifiList' }));
  $('svc-lock').addEventListener('click', () => send({ type: 'serviceLock' }));
  $('svc-bt-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('svc-bt-name').value;
    send({ type: 'serviceBluetoothConnect', name }).then((ok) => {
      if (ok && $('svc-bt-name').value === name) $('svc-bt-name').value = '';
    });
  });
  $('service-alert-ok').addEventListener('click', () => { $('service-alert').hidden = true; });
}
