// The top of the phone's screen: the status bar, and the navigation bar with its back button,
// title (text or image) and right-hand button.
import { h, scaledImg, svg } from './dom.js';
import { send } from './connection.js';
import { words } from './words.js';
import { clockAttrs } from './clock.js';

// The status bar of this look (platform-look.js: "carrier", "notch" or "clock-left") for the
// device's radios: `wifi` the joined network's bars (null when none is joined), `cellular`
// whether cellular data is on. On Wi-Fi the fan stands where the cellular data's type would.
export function statusBar(kind, { wifi, cellular }) {
  const radios = [
    cellular && cellularIcon(),
    wifi != null ? wifiIcon(wifi) : cellular && h('span', { class: 'sb-data', testid: 'sb-data', text: 'LTE' }),
  ];
  const time = h('span', { class: 'sb-time', ...clockAttrs('time') });
  const battery = h('span', { class: 'battery' });
  const bar = h('div', { class: `statusbar sb-${kind}`, testid: 'statusbar', 'aria-hidden': 'true' });
  if (kind === 'carrier') {
    bar.append(h('span', { class: 'sb-left' }, radios[0], h('span', { class: 'sb-carrier', text: 'Carrier' }), radios[1]),
      time, h('span', { class: 'sb-right' }, battery));
  } else {
    bar.append(h('span', { class: 'sb-left' }, time,
      kind === 'clock-left' && h('span', { class: 'sb-date', ...clockAttrs('short-date') })),
    h('span', { class: 'sb-right' }, radios, battery));
  }
  return bar;
}

// Four bars, rising.
function cellularIcon() {
  return svg('svg', { class: 'sb-icon sb-cellular', 'data-testid': 'sb-cellular', viewBox: '0 0 17 11', width: '17', height: '11' },
    [[0, 4], [4.6, 6.3], [9.2, 8.6], [13.8, 11]].map(([x, hgt]) =>
      svg('rect', { x: String(x), y: String(11 - hgt), width: '3.2', height: String(hgt), rx: '0.8', fill: 'currentColor' })));
}

// The fan: a dot and two arcs, those above the network's bars faint.
function wifiIcon(bars) {
  const lit = (n) => (n <= bars ? '1' : '0.3');
  return svg('svg', { class: 'sb-icon sb-wifi', 'data-testid': 'sb-wifi', 'data-bars': String(bars), viewBox: '-1 -1 18 13', width: '16', height: '12' },
    svg('path', { d: 'M8 11 L5.7 8.7 A3.25 3.25 0 0 1 10.3 8.7 Z', fill: 'currentColor', opacity: lit(1) }),
    svg('path', { d: 'M3.4 6.4 A6.5 6.5 0 0 1 12.6 6.4', fill: 'none', stroke: 'currentColor', 'stroke-width': '2.2', 'stroke-linecap': 'round', opacity: lit(2) }),
    svg('path', { d: 'M0.93 3.93 A10 10 0 0 1 15.07 3.93', fill: 'none', stroke: 'currentColor', 'stroke-width': '2.2', 'stroke-linecap': 'round', opacity: lit(3) }));
}

export function navBar({ back, title, titleImage, right }) {
  const bar = h('div', { class: 'navbar' });
  const left = h('div', { class: 'nav-left' });
  if (back) {
    left.append(h('button', {
      type: 'button', class: 'nav-btn nav-back', testid: 'nav-back',
      onclick: () => send({ type: 'back' }),
    }, h('span', { class: 'chevron-left', 'aria-hidden': 'true' }), back));
  }
  const mid = h('div', { class: 'nav-title' });
  if (titleImage) mid.append(scaledImg(titleImage, 'title-image', 'Zephlo X'));
  else if (title) mid.append(h('span', { class: 'nav-title-text', text: title }));
  const rightEl = h('div', { class: 'nav-right' });
  if (right) rightEl.append(right);
  bar.append(left, mid, rightEl);
  return bar;
}

// The back button's title: the Settings app's name one level down, "Back" below that.
export function backTitle(screen) {
  return (screen.depth ?? 1) <= 1 ? words.settings : words.back;
}

export function trashButton() {
  const icon = svg('svg', { class: 'trash-icon', viewBox: '0 0 22 24', width: '20', height: '22', 'aria-hidden': 'true' },
    svg('path', { d: 'M2 5h18M8 5V2.5h6V5M4.5 5l1.2 16.5h10.6L17.5 5M9 9v9M13 9v9', fill: 'none', stroke: 'currentColor', 'stroke-width': '1.6', 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
  return h('button', {
    type: 'button', class: 'nav-btn nav-trash', testid: 'nav-trash', 'aria-label': words.clearHistory,
    onclick: () => send({ type: 'historyClear' }),
  }, icon);
}
