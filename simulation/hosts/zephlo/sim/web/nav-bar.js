// The top of the phone's screen: the status bar, and the navigation bar with its back button,
// title (text or image) and right-hand button.
import { h, scaledImg, svg } from './dom.js';
import { send } from './connection.js';
import { words } from './words.js';

export function statusBar() {
  return h('div', { class: 'statusbar', 'aria-hidden': 'true' },
    h('span', { class: 'sb-left', text: 'Carrier' }),
    h('span', { class: 'sb-time', text: '9:41' }),
    h('span', { class: 'sb-right' }, h('span', { class: 'battery' })));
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
