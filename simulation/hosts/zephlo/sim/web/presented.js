// What the phone presents over its screen: an alert, an action sheet (a popover on a pad), or
// the in-app browser. Each is built from the state's `presented` and answered by the server.
import { h } from './dom.js';
import { send } from './connection.js';
import { words } from './words.js';

// The layer to lay over the screen, or null when nothing is presented.
export function presentedOverlay(p, idiom) {
  if (!p || typeof p !== 'object') return null;
  if (p.kind === 'browser') return browserSheet(p);
  if (p.kind !== 'alert') return null;

  const actions = Array.isArray(p.actions) ? p.actions : [];
  const button = (a) => h('button', {
    type: 'button',
    class: ['alert-btn', a.style === 'destructive' && 'destructive', a.style === 'cancel' && 'cancel',
      p.preferred != null && a.title === p.preferred && 'preferred'].filter(Boolean).join(' '),
    testid: `alert-action-${a.title}`, text: a.title,
    onclick: () => send({ type: 'choose', title: a.title }),
  });
  const hasTitle = p.title != null && p.title !== '';
  const hasMessage = p.message != null && p.message !== '';
  const body = h('div', { class: 'alert-body' },
    hasTitle && h('div', { class: 'alert-title', id: 'modal-title', text: p.title }),
    hasMessage && h('div', { class: 'alert-message', id: 'modal-message', text: p.message }));
  const hasBody = body.childNodes.length > 0;
  // Its name is its title (or, without one, its message); a sheet with neither is named by
  // what it is, so that a screen reader still says what has come up.
  const named = {
    'aria-labelledby': hasTitle ? 'modal-title' : hasMessage ? 'modal-message' : null,
    'aria-describedby': hasTitle && hasMessage ? 'modal-message' : null,
    'aria-label': hasTitle || hasMessage ? null : words.actions,
  };

  if (p.style === 'actionSheet') {
    const main = actions.filter((a) => a.style !== 'cancel');
    const cancels = actions.filter((a) => a.style === 'cancel');
    if (idiom === 'pad' && p.popover && typeof p.popover === 'object') {
      const pv = p.popover;
      const box = h('div', {
        class: 'popover', role: 'dialog', 'aria-modal': 'true', ...named, testid: 'alert', 'data-style': 'popover',
        style: {
          left: `${Number(pv.x) || 0}px`, top: `${Number(pv.y) || 0}px`,
          'min-width': `${Math.max(Number(pv.width) || 0, 200)}px`,
          'min-height': `${Number(pv.height) || 0}px`,
        },
      }, hasBody ? body : null, h('div', { class: 'sheet-actions' }, main.map(button), cancels.map(button)));
      // A tap outside a popover closes it, running no action, as on a tablet; the server's
      // dismissBrowser closes whatever is presented.
      const layer = h('div', {
        class: 'overlay clear', testid: 'popover-outside',
        onclick: (e) => { if (e.target === layer) send({ type: 'dismissBrowser' }); },
      }, box);
      requestAnimationFrame(() => clampInto(box, layer));
      return layer;
    }
    return h('div', { class: 'overlay dim bottom' },
      h('div', { class: 'sheet', role: 'dialog', 'aria-modal': 'true', ...named, testid: 'alert', 'data-style': 'actionSheet' },
        h('div', { class: 'sheet-group' }, hasBody ? body : null, h('div', { class: 'sheet-actions' }, main.map(button))),
        cancels.length > 0 && h('div', { class: 'sheet-group sheet-cancel' }, cancels.map(button))));
  }

  return h('div', { class: 'overlay dim center' },
    h('div', { class: 'alert', role: 'alertdialog', 'aria-modal': 'true', ...named, testid: 'alert', 'data-style': 'alert' },
      body,
      h('div', { class: `alert-actions${actions.length === 2 ? ' two' : ''}` }, actions.map(button))));
}

// Keeps a popover box inside the screen when its rectangle would run off an edge.
function clampInto(box, layer) {
  const W = layer.offsetWidth;
  const H = layer.offsetHeight;
  if (!W || !H) return;
  const left = Math.min(box.offsetLeft, Math.max(0, W - box.offsetWidth - 8));
  const top = Math.min(box.offsetTop, Math.max(0, H - box.offsetHeight - 8));
  box.style.left = `${Math.max(0, left)}px`;
  box.style.top = `${Math.max(0, top)}px`;
}

function browserSheet(p) {
  const url = p.url == null ? '' : String(p.url);
  return h('div', { class: 'overlay dim' },
    h('div', { class: 'browser', role: 'dialog', 'aria-modal': 'true', 'aria-label': words.browser, testid: 'browser' },
      h('div', { class: 'browser-bar' },
        h('button', { type: 'button', class: 'browser-done', testid: 'browser-done', text: words.done, onclick: () => send({ type: 'dismissBrowser' }) }),
        h('div', { class: 'browser-url', testid: 'browser-url', title: url, text: url }),
        h('span', { class: 'browser-mode', text: p.reader ? words.reader : '' })),
      h('div', { class: 'browser-page' },
        h('p', { class: 'browser-note', text: words.browserNote }),
        h('p', { class: 'browser-addr', text: url }),
        p.reader ? h('p', { class: 'browser-note', text: words.readerNote }) : null)));
}
