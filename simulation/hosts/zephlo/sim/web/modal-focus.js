// Focus and keys while the phone presents something: focus goes into the modal as it comes up
// and back where it was when it goes, Tab stays within it, and Escape is its cancel answer.
import { $ } from './dom.js';
import { app, send } from './connection.js';
import { words } from './words.js';

let modalUp = false;
let modalReturn = null; // {el, id}: what had focus when the modal came up

function isEditingBeside(el) {
  return !!el && !$('phone').contains(el) && el.matches('input:not([type=checkbox]), select, textarea');
}

function focusables(root) {
  return [...root.querySelectorAll('button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])')]
    .filter((el) => !el.disabled && !el.closest('[inert]') && el.getClientRects().length > 0);
}

// The action the phone would make the default: the preferred one, else the cancel one, else
// the first (the browser's Done).
function focusFirst(layer) {
  const el = layer.querySelector('.alert-btn.preferred') || layer.querySelector('.alert-btn.cancel')
    || focusables(layer)[0];
  el?.focus({ preventScroll: true });
}

function modalLayer() {
  return $('phone').querySelector('.modal-layer');
}

// After the phone is drawn with `overlay` (the modal layer, or null): moves focus as a modal
// coming up or going calls for. `active` had focus before the redraw, `focus` is what the
// redraw would give it back ({id, ...}); returns that, or null where the modal took it.
export function focusAfterDraw(overlay, active, focus) {
  if (overlay && !modalUp) {
    // Opening: remember where focus was, and take it into the modal unless the person is
    // typing beside the phone.
    modalReturn = active && active !== document.body ? { el: active, id: active.dataset?.testid ?? null } : null;
    focus = null;
    if (!isEditingBeside(active)) focusFirst(overlay);
  } else if (!overlay && modalUp) {
    // Closing: focus goes back where it was, if the modal had it (or nothing has it now).
    const back = modalReturn;
    modalReturn = null;
    const had = focus && /^(alert-|browser-)/.test(focus.id);
    focus = null;
    if (back && (had || document.activeElement === document.body || !document.activeElement)) {
      const el = back.el?.isConnected ? back.el
        : back.id ? $('phone').querySelector(`[data-testid="${CSS.escape(back.id)}"]`) : null;
      el?.focus({ preventScroll: true });
    }
  }
  modalUp = !!overlay;
  return focus;
}

// Escape is the cancel answer: the sheet's or alert's cancel action, or closing the popover or
// the browser. The add-on's alerts give their "Cancel" the default style, so an action of
// that title (in the device's language) is taken when none has the cancel style; an alert
// with neither has to be answered.
function cancelModal() {
  const st = app.state;
  const p = st?.presented;
  if (!p || typeof p !== 'object') return;
  const kind = st.screen?.modal?.kind;
  if (p.kind === 'browser' || kind === 'popover' || kind === 'browser') {
    send({ type: 'dismissBrowser' });
    return;
  }
  const actions = (Array.isArray(p.actions) ? p.actions : []).filter((a) => a && typeof a === 'object');
  const cancel = actions.find((a) => a.style === 'cancel') || actions.find((a) => a.title === words.cancel);
  if (cancel) send({ type: 'choose', title: cancel.title });
  else nudgeModal();
}

// A refused tap behind the modal, or an Escape it does not take: the modal gives a small
// shake, as the page's way of pointing at what must be answered.
export function nudgeModal() {
  const box = modalLayer()?.firstElementChild;
  if (!box) return;
  box.classList.remove('nudge');
  void box.offsetWidth;
  box.classList.add('nudge');
}

export function bindModalKeys() {
  document.addEventListener('keydown', (e) => {
    const layer = modalLayer();
    if (!layer || e.defaultPrevented) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      cancelModal();
      return;
    }
    if (e.key !== 'Tab') return;
    // Tab cycles within the modal while focus is in it, on the phone or nowhere; focus the
    // person moved beside the phone (whose controls it does not block) goes on from there.
    const active = document.activeElement;
    if (active && active !== document.body && !$('phone').contains(active)) return;
    const items = focusables(layer);
    if (!items.length) return;
    e.preventDefault();
    const i = items.indexOf(active);
    const next = i < 0 ? (e.shiftKey ? items.length - 1 : 0)
      : (i + (e.shiftKey ? -1 : 1) + items.length) % items.length;
    items[next].focus({ preventScroll: true });
  });
}
