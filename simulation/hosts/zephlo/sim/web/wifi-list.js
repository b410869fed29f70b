// The Settings app's Wi-Fi list as the service last showed it, its options applied: marks,
// details, weak networks hidden, the known networks and the pull to refresh.
import { $, h } from './dom.js';
import { words } from './words.js';

let listKey = null;

export function renderWifiList(list, wifiOn) {
  const key = JSON.stringify([list, wifiOn, words.wifi]);
  if (key === listKey) return;
  listKey = key;
  const box = $('wifi-list');
  if (!list || typeof list !== 'object') {
    box.dataset.state = 'none';
    box.replaceChildren(h('p', { class: 'hint', text: 'Press "Show Wi-Fi list" to see it.' }));
    return;
  }
  box.dataset.state = list.applied ? 'applied' : 'plain';
  box.dataset.seq = String(list.seq);
  // The joined network stands first, under the Wi-Fi switch, as the Settings app lists it; the
  // others follow in the service's order.
  const all = Array.isArray(list.networks) ? list.networks : [];
  const joined = all.filter((n) => n && n.joined);
  const rows = all.filter((n) => !(n && n.joined));
  const row = (n, i) => h('li', {
    class: `wl-row${n.joined ? ' joined' : ''}`, testid: `wifi-row-${i}`, 'data-name': n.name ?? '',
  },
  h('span', { class: 'wl-check', role: n.joined ? 'img' : null, 'aria-label': n.joined ? 'joined' : null, text: n.joined ? '✓' : '' }),
  h('span', { class: 'wl-main' },
    h('span', { class: 'wl-name', text: n.name ?? '' }),
    (n.security != null || n.rssi != null || n.mac != null) && h('span', { class: 'wl-sub' },
      n.security != null && h('span', { class: 'wl-detail', testid: `wifi-row-${i}-security`, text: String(n.security) }),
      n.rssi != null && h('span', { class: 'wl-detail', testid: `wifi-row-${i}-rssi`, text: `${n.rssi} dBm` }),
      n.mac != null && h('span', { class: 'wl-detail wl-mac', testid: `wifi-row-${i}-mac`, text: String(n.mac) }))),
  n.mark && h('span', { class: `wl-mark ${n.mark === 'blacklist' ? 'black' : 'white'}`, testid: `wifi-row-${i}-mark`, text: String(n.mark) }));
  const known = Array.isArray(list.knownNetworks) ? list.knownNetworks : null;
  // Only the parts the options call for (an option off gives `false`, left out).
  box.replaceChildren(...[
    !list.applied && h('p', { class: 'wl-note', text: 'Enabled is off: the Settings app\'s plain list, no option applied' }),
    list.pullToRefresh && h('p', { class: 'wl-pull', testid: 'wifi-pull', text: `↓ ${words.pullToRefresh}` }),
    h('ul', { class: 'wl-group' },
      h('li', { class: 'wl-row wl-head' },
        h('span', { class: 'wl-name', text: words.wifi }),
        h('span', { class: `wl-toggle${wifiOn === false ? '' : ' on'}`, role: 'img', 'aria-label': wifiOn === false ? 'off' : 'on' })),
      joined.map((n, i) => row(n, i))),
    // "No networks" only when there is none at all, the joined one included.
    (rows.length > 0 || joined.length === 0) && h('div', { class: 'wl-section', text: words.networks }),
    (rows.length > 0 || joined.length === 0) && h('ul', { class: 'wl-group' },
      rows.length ? rows.map((n, i) => row(n, joined.length + i)) : h('li', { class: 'wl-row hint', text: words.noNetworks })),
    list.weakHidden > 0 && h('p', { class: 'wl-foot', testid: 'wifi-weak-hidden', text: words.weakHidden(Number(list.weakHidden)) }),
    known && h('div', { class: 'wl-section', text: words.knownNetworks }),
    known && h('ul', { class: 'wl-group', testid: 'wifi-known' },
      known.length ? known.map((k) => h('li', { class: 'wl-row' }, h('span', { class: 'wl-name', text: String(k) })))
        : h('li', { class: 'wl-row hint', text: words.noNetworks })),
  ].filter(Boolean));
}
