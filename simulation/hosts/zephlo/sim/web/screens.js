// The phone's list screens: the home screen with the add-on's entry, and a pane of grouped
// sections under its header band. Each returns the scrolling content, the nav bar appended.
import { h } from './dom.js';
import { send } from './connection.js';
import { fontFor } from './values.js';
import { words } from './words.js';
import { navBar, backTitle, trashButton } from './nav-bar.js';
import { rowEl } from './rows.js';

const HOME_ICON = '/device/Library/PreferenceBundles/ZephloSettings.bundle/icon@2x.png';

export function homeScreen(scr) {
  scr.append(navBar({ title: words.settings }));
  const content = h('div', { class: 'content' });
  const entry = h('button', {
    type: 'button', class: 'row row-tap', testid: 'home-entry',
    onclick: () => send({ type: 'open' }),
  },
  h('img', { class: 'row-icon', src: HOME_ICON, alt: '' }),
  h('span', { class: 'row-text' }, h('span', { class: 'row-label', text: 'Zephlo X' })),
  h('span', { class: 'chevron', 'aria-hidden': 'true' }));
  content.append(h('div', { class: 'list' },
    h('div', { class: 'section' }, h('div', { class: 'section-header spacer' }),
      h('div', { class: 'group' }, entry))));
  return content;
}

export function listScreen(scr, screen) {
  let right = null;
  const rb = screen.rightButton;
  if (rb && rb.title) {
    right = h('button', {
      type: 'button', class: 'nav-btn', testid: rb.title === 'Wi-Fi' ? 'nav-wifi' : 'nav-right',
      text: rb.title, onclick: () => send({ type: 'wifi' }),
    });
  } else if (rb && rb.systemItem === 'trash') {
    right = trashButton();
  }
  scr.append(navBar({ back: backTitle(screen), title: screen.title, titleImage: screen.titleImage, right }));

  const content = h('div', { class: 'content' });
  const list = h('div', { class: 'list' });
  const hd = screen.header;
  if (hd && typeof hd === 'object') {
    const height = Number(hd.height) || 0;
    const visible = Math.min(height, Math.max(0, Number(hd.visible ?? height)));
    const hidden = height - visible;
    const mid = height / 2;
    const tf = fontFor(hd.titleFont);
    const bf = fontFor(hd.bylineFont);
    list.append(h('div', { class: 'pane-header', testid: 'pane-header', style: { height: `${height}px` } },
      hd.title != null && h('div', {
        class: 'header-title', testid: 'header-title', text: hd.title,
        style: {
          top: `${mid + (Number(hd.titleCenterY) || 0)}px`,
          'font-size': `${Number(hd.titleSize) || 40}px`,
          'font-family': tf.family, 'font-weight': String(tf.weight),
        },
      }),
      hd.byline != null && h('div', {
        class: 'header-byline', testid: 'header-byline', text: hd.byline,
        style: {
          top: `${mid + (Number(hd.bylineCenterY) || 0)}px`,
          'font-size': `${Number(hd.bylineSize) || 15}px`,
          'font-family': bf.family, 'font-weight': String(bf.weight),
        },
      })));
    // Enough room below that the list can always be scrolled to hide the band's top part.
    list.style.minHeight = `calc(100% + ${hidden}px)`;
    content.dataset.initialScroll = String(hidden);
  }
  for (const section of screen.sections || []) list.append(sectionEl(section));
  content.append(list);
  return content;
}

function sectionEl(section) {
  const el = h('div', { class: 'section' });
  if (section.header) el.append(h('div', { class: 'section-header', text: section.header }));
  else el.append(h('div', { class: 'section-header spacer' }));
  const group = h('div', { class: 'group' });
  for (const row of section.rows || []) group.append(rowEl(row, section.header));
  el.append(group);
  if (section.footer) el.append(h('div', { class: 'section-footer', text: section.footer }));
  return el;
}
