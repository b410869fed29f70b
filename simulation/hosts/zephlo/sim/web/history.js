// The history viewer: one row a line, swiped left to delete, held (or right-clicked) for a
// Copy menu, and Delete or Ctrl+C from the keyboard.
import { h } from './dom.js';
import { send } from './connection.js';
import { words } from './words.js';
import { LONG_PRESS_MS } from './press.js';
import { navBar, backTitle, trashButton } from './nav-bar.js';

let openMenu = null;

// Closes the copy menu; the keyboard, if it was in the menu, goes back to the line.
export function closeMenu() {
  if (!openMenu) return;
  const menu = openMenu;
  openMenu = null;
  const hadFocus = menu.contains(document.activeElement);
  menu.remove();
  if (hadFocus) menu.ownerRow?.focus({ preventScroll: true });
}

// A press anywhere outside the menu, or Escape, closes it.
export function bindMenuDismiss() {
  document.addEventListener('pointerdown', (e) => {
    if (openMenu && !openMenu.contains(e.target)) closeMenu();
  }, true);
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeMenu(); });
}

export function historyScreen(scr, screen) {
  const right = screen.rightButton && screen.rightButton.systemItem === 'trash' ? trashButton()
    : screen.rightButton && screen.rightButton.title
      ? h('button', { type: 'button', class: 'nav-btn', testid: 'nav-wifi', text: screen.rightButton.title, onclick: () => send({ type: 'wifi' }) })
      : null;
  scr.append(navBar({ back: backTitle(screen), title: screen.title, titleImage: screen.titleImage, right }));
  const content = h('div', { class: 'content' });
  const lines = Array.isArray(screen.lines) ? screen.lines : [];
  const group = h('div', { class: 'group history', role: 'list', 'aria-label': screen.title || 'History' });
  lines.forEach((line, i) => group.append(historyRow(scr, line, i)));
  // No lines: a table of zero rows, which shows nothing but its background.
  const list = h('div', { class: 'list' }, lines.length > 0 && h('div', { class: 'section' },
    h('div', { class: 'section-header spacer' }), group));
  content.append(list);
  return content;
}

function historyRow(scr, line, i) {
  const text = h('div', { class: 'hist-slide' }, h('span', { class: 'hist-text', text: String(line) }));
  const del = h('button', {
    type: 'button', class: 'hist-delete', testid: `history-delete-${i}`, text: words.delete,
    onclick: (e) => { e.stopPropagation(); send({ type: 'historyDelete', row: i }); },
  });
  const row = h('div', { class: 'hist-row', testid: `history-row-${i}`, tabindex: '0', role: 'listitem' }, text, del);

  let timer = null;
  let startX = null;
  let dx = 0;
  const stop = () => { clearTimeout(timer); timer = null; };
  const showMenu = (clientX, clientY) => {
    closeMenu();
    const r = scr.getBoundingClientRect();
    const scale = r.width / scr.offsetWidth || 1;
    const x = (clientX - r.left) / scale;
    const y = (clientY - r.top) / scale;
    const menu = h('div', { class: 'copy-menu', role: 'menu', 'data-row': `history-row-${i}`, style: {
      left: `${Math.max(8, Math.min(x - 40, scr.offsetWidth - 100))}px`,
      top: `${Math.max(30, y - 48)}px`,
    } }, h('button', {
      type: 'button', role: 'menuitem', testid: 'history-copy', text: words.copy,
      onclick: () => { closeMenu(); send({ type: 'historyCopy', row: i }); },
    }));
    scr.append(menu);
    menu.ownerRow = row;
    openMenu = menu;
    // The menu takes the keyboard, as a menu does; Escape or its item give it back.
    menu.firstElementChild.focus({ preventScroll: true });
  };

  row.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target === del) return;
    startX = e.clientX;
    dx = 0;
    stop();
    const { clientX, clientY } = e;
    timer = setTimeout(() => { timer = null; startX = null; showMenu(clientX, clientY); }, LONG_PRESS_MS);
  });
  row.addEventListener('pointermove', (e) => {
    if (startX == null) return;
    dx = e.clientX - startX;
    if (Math.abs(dx) > 6) stop();
    if (dx < 0) text.style.transform = `translateX(${Math.max(dx, -96)}px)`;
  });
  const end = () => {
    stop();
    if (startX == null) return;
    startX = null;
    text.style.transform = '';
    for (const other of row.parentElement?.querySelectorAll('.hist-row.swiped') || []) {
      if (other !== row) other.classList.remove('swiped');
    }
    if (dx < -40) row.classList.add('swiped');
    else if (dx > 20) row.classList.remove('swiped');
  };
  row.addEventListener('pointerup', end);
  row.addEventListener('pointercancel', end);
  row.addEventListener('pointerleave', end);
  row.addEventListener('contextmenu', (e) => { e.preventDefault(); stop(); showMenu(e.clientX, e.clientY); });
  row.addEventListener('keydown', (e) => {
    // The menu key or Shift+F10 on the line: the long press's menu, at the line.
    if (e.target === row && (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey))) {
      e.preventDefault();
      const r = row.getBoundingClientRect();
      showMenu(r.left + r.width / 2, r.top + r.height / 2);
      return;
    }
    if (e.key === 'Delete' || e.key === 'Backspace') send({ type: 'historyDelete', row: i });
    if ((e.key === 'c' || e.key === 'C') && (e.ctrlKey || e.metaKey)) send({ type: 'historyCopy', row: i });
  });
  return row;
}
