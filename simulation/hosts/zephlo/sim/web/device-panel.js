// The Device card: the device's appearance, platform version, idiom, language and installed
// apps, its paired Bluetooth devices, and the PreferenceOrganizer2 settings, shown from the
// state and changed through the server.
import { $, h, isTyping, setInputValue, setText } from './dom.js';
import { app, send } from './connection.js';

let btKey = null;

export function renderDevice(st) {
  const d = st.device || {};
  $('device-style').checked = d.style === 'dark';

  const sel = $('device-version');
  const v = Number(d.platformVersion);
  const match = [...sel.options].find((o) => o.value !== '' && Number(o.value) === v);
  const other = $('device-version-other');
  // Written only when they change: a state arrives on every click, and a text or attribute
  // written again is laid out and painted again.
  if (other.hidden !== !!match) other.hidden = !!match;
  setText('device-version-other', match ? 'Other' : `Other (${Number.isFinite(v) ? v : '?'})`);
  if (!isTyping(sel)) sel.value = match ? match.value : '';
  setInputValue($('device-version-number'), Number.isFinite(v) ? v : '');

  if (!isTyping($('device-idiom'))) $('device-idiom').value = d.idiom === 'pad' ? 'pad' : 'phone';
  const lang = $('device-language');
  if (d.language && ![...lang.options].some((o) => o.value === d.language)) {
    lang.append(h('option', { value: d.language, text: d.language }));
  }
  if (!isTyping(lang)) lang.value = d.language || 'en';

  const schemes = Array.isArray(d.installedURLSchemes) ? d.installedURLSchemes : [];
  $('device-app-tweetbot').checked = schemes.includes('tweetbot');
  $('device-app-twitter').checked = schemes.includes('twitter');

  const paired = Array.isArray(d.pairedBluetoothDevices) ? d.pairedBluetoothDevices : [];
  const key = JSON.stringify(paired);
  if (key !== btKey) {
    btKey = key;
    const list = $('bt-list');
    list.replaceChildren(...paired.map((dev, i) => {
      const named = dev && typeof dev.name === 'string';
      return h('li', { testid: `bt-device-${i}` },
        h('span', { class: named ? 'bt-name' : 'bt-name unnamed', text: named ? dev.name : '(no name)' }),
        h('button', {
          type: 'button', class: 'btn small secondary', testid: `bt-remove-${i}`,
          // Its name starts with what it shows, so that it can be asked for by that word.
          'aria-label': `Remove ${named ? dev.name : 'unnamed device'}`, text: 'Remove',
          onclick: () => send({ type: 'bluetoothRemove', index: i }),
        }));
    }));
    if (!paired.length) list.append(h('li', { class: 'hint', text: 'None paired.' }));
  }

  const org = d.organizer || {};
  $('po-library').checked = !!org.library;
  if (!isTyping($('po-show'))) {
    $('po-show').value = org.showTweaks === true ? 'true' : org.showTweaks === false ? 'false' : 'missing';
  }
  setInputValue($('po-name'), org.tweaksName ?? '');
}

function sendDevice(fields) {
  return send({ type: 'device', ...fields });
}

function sendOrganizer() {
  const show = $('po-show').value;
  const name = $('po-name').value;
  return send({
    type: 'organizer',
    library: $('po-library').checked,
    showTweaks: show === 'true' ? true : show === 'false' ? false : null,
    tweaksName: name === '' ? null : name,
  });
}

export function bindDeviceControls() {
  $('device-style').addEventListener('change', (e) => sendDevice({ style: e.target.checked ? 'dark' : 'light' }));
  $('device-version').addEventListener('change', (e) => {
    if (e.target.value !== '') sendDevice({ platformVersion: Number(e.target.value) });
  });
  $('device-version-number').addEventListener('change', (e) => {
    const v = Number(e.target.value);
    if (e.target.value !== '' && Number.isFinite(v)) sendDevice({ platformVersion: v });
  });
  $('device-version-number').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') e.target.blur();
  });
  $('device-idiom').addEventListener('change', (e) => sendDevice({ idiom: e.target.value }));
  $('device-language').addEventListener('change', (e) => sendDevice({ language: e.target.value }));
  for (const id of ['device-app-tweetbot', 'device-app-twitter']) {
    $(id).addEventListener('change', (e) => {
      const cur = app.state?.device?.installedURLSchemes;
      const list = (Array.isArray(cur) ? cur : []).filter((s) => s !== e.target.value);
      if (e.target.checked) list.push(e.target.value);
      sendDevice({ installedURLSchemes: list });
    });
  }
  $('bt-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('bt-name').value;
    send({ type: 'bluetoothAdd', name }).then((ok) => { if (ok) $('bt-name').value = ''; });
  });
  $('bt-add-unnamed').addEventListener('click', () => send({ type: 'bluetoothAdd' }));
  $('po-library').addEventListener('change', sendOrganizer);
  $('po-show').addEventListener('change', sendOrganizer);
  $('po-name').addEventListener('change', sendOrganizer);
  $('po-name').addEventListener('keydown', (e) => { if (e.key === 'Enter') e.target.blur(); });
}
