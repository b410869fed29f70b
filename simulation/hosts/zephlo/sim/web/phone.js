// The phone: its screen drawn anew from each state (unless nothing it shows has changed),
// keeping what the person is doing across the redraw, and its frame scaled to fit the column.
import { $, h } from './dom.js';
import { app } from './connection.js';
import { rgba } from './values.js';
import { useLanguage } from './words.js';
import { statusBar } from './nav-bar.js';
import { lookFor, wifiBars } from './platform-look.js';
import { startClock, useClockLanguage } from './clock.js';
import { homeScreen, listScreen } from './screens.js';
import { historyScreen, closeMenu } from './history.js';
import { presentedOverlay } from './presented.js';
import { focusAfterDraw } from './modal-focus.js';

const DEFAULT_SWITCH_ON = 'rgb(52, 199, 89)';

let phoneKey = null;
let rerendering = false; // a focused field removed by a re-render must not commit on blur
let paneIdentity = null;
let paneDepth = 0;
// openers[d]: what had the keyboard at depth d when a pane was pushed over it, given it back
// when that pane is popped.
const openers = [];
// While a pointer is down on the phone the screen is not redrawn, so that the press ends on
// the element it began on and its click is not lost (a quick second click on a switch).
let phonePressed = false;
let phoneDeferred = false;

export function renderPhone(st) {
  if (phonePressed) { phoneDeferred = true; return; }
  const dev = st.device || {};
  const idiom = dev.idiom === 'pad' ? 'pad' : 'phone';
  const look = lookFor(dev.platformVersion, idiom);
  const radios = radiosOf(st.service?.device);
  const live = st.live && typeof st.live === 'object' ? st.live : {};
  const notLive = live.ok === false ? String(live.reason ?? '') : null;
  const key = JSON.stringify([st.screen, st.presented, st.windowTint, dev.style, dev.language, idiom, look, radios, notLive]);
  if (key === phoneKey) return;
  phoneKey = key;
  const lang = useLanguage(dev.language);
  useClockLanguage(lang);

  const phone = $('phone');
  const screen = st.screen || { kind: 'home' };
  const identity = `${screen.kind}|${screen.pane}|${screen.depth}`;

  // Keep what the person is doing across a re-render: scroll position and focused control.
  const oldContent = phone.querySelector('.content');
  const keepScroll = oldContent && identity === paneIdentity ? oldContent.scrollTop : null;
  let focus = null;
  const active = document.activeElement;
  const menuRow = active?.closest?.('.copy-menu')?.dataset.row;
  if (active && phone.contains(active) && (menuRow || active.dataset.testid)) {
    // Focus in the copy menu, which a redraw closes, goes back to its line.
    focus = { id: menuRow || active.dataset.testid };
    if (active.tagName === 'INPUT' && active.type === 'text') {
      focus.value = active.value;
      focus.dirty = active.value !== (active.dataset.orig ?? '');
      focus.start = active.selectionStart;
      focus.end = active.selectionEnd;
    }
  }
  // A pane pushed or popped with the keyboard on the phone: focus goes to the new pane's back
  // button, and back to the row that opened a pane once it is popped, as the platform's focus
  // follows its screens; focus elsewhere on the page stays where it is.
  const depth = screen.kind === 'home' ? 0 : Number(screen.depth) || 0;
  if (focus && identity !== paneIdentity && depth !== paneDepth) {
    if (depth > paneDepth) openers[paneDepth] = focus.id;
    focus = { id: depth > paneDepth ? 'nav-back' : openers[depth] ?? 'nav-back' };
    openers.length = Math.min(openers.length, depth);
  }
  paneIdentity = identity;
  paneDepth = depth;

  phone.className = [`phone idiom-${idiom} style-${dev.style === 'dark' ? 'dark' : 'light'}`,
    `frame-${look.frame} seg-${look.segmented} controls-${look.controls}`, notLive != null && 'not-live'].filter(Boolean).join(' ');
  phone.dataset.style = dev.style === 'dark' ? 'dark' : 'light';
  phone.dataset.idiom = idiom;
  phone.dataset.frame = look.frame;
  phone.dataset.segmented = look.segmented;
  phone.lang = lang;
  // The state's colours as custom properties on the document element (readable by tests). The
  // window's tint is what the phone's controls take; without one they take the platform's.
  const rootStyle = document.documentElement.style;
  const tint = rgba(st.windowTint);
  if (tint) rootStyle.setProperty('--window-tint', tint);
  else rootStyle.removeProperty('--window-tint');
  rootStyle.setProperty('--switch-on', rgba(screen.switchOnTint) || DEFAULT_SWITCH_ON);
  const header = screen.kind === 'list' ? screen.header : null;
  for (const [prop, c] of [['--header-title', header?.titleColor], ['--header-byline', header?.bylineColor]]) {
    const v = rgba(c);
    if (v) rootStyle.setProperty(prop, v);
    else rootStyle.removeProperty(prop);
  }

  const [w, hgt] = look.screen;
  const scr = h('div', { class: 'screen', style: { width: `${w}px`, height: `${hgt}px` } });
  scr.append(statusBar(look.statusBar, radios));

  let content;
  if (screen.kind === 'list') content = listScreen(scr, screen);
  else if (screen.kind === 'history') content = historyScreen(scr, screen);
  else content = homeScreen(scr);
  scr.append(content);

  closeMenu();
  const overlay = presentedOverlay(st.presented, idiom);
  if (overlay) {
    // Behind a modal nothing on the screen is reachable, by pointer, keyboard or reader.
    for (const el of scr.children) el.inert = true;
    overlay.classList.add('modal-layer');
    scr.append(overlay);
  }

  // While the root is gone nothing on the phone can be done: it is dimmed, the reason over it.
  const veil = notLive == null ? null : h('div', { class: 'not-live-veil', testid: 'not-live', role: 'status' },
    h('div', { class: 'not-live-title', text: 'Not live' }),
    notLive && h('div', { class: 'not-live-reason', testid: 'not-live-reason', text: notLive }));
  if (veil) for (const el of scr.children) el.inert = true;

  rerendering = true;
  try { phone.replaceChildren(...frameParts(look.frame, scr), ...(veil ? [veil] : [])); } finally { rerendering = false; }
  fitPhone();

  // Scroll: same pane -> where it was; a new pane -> the initial offset (header partly hidden).
  if (keepScroll != null) content.scrollTop = keepScroll;
  else content.scrollTop = Number(content.dataset.initialScroll) || 0;

  focus = focusAfterDraw(overlay, active, focus);

  if (focus) {
    const el = phone.querySelector(`[data-testid="${CSS.escape(focus.id)}"]`);
    if (el) {
      if (focus.dirty && el.tagName === 'INPUT') el.value = focus.value;
      el.focus({ preventScroll: true });
      if (focus.start != null && el.setSelectionRange) {
        try { el.setSelectionRange(focus.start, focus.end); } catch { /* not a text input */ }
      }
    }
  }
}

// Whether the phone's screen is being replaced at this moment.
export function isRedrawing() {
  return rerendering;
}

// What is drawn no longer shows the state (a switch flipped ahead of its answer): the next
// state is drawn whatever it holds.
export function forgetDrawnScreen() {
  phoneKey = null;
}

export function redrawPhone() {
  if (app.state) renderPhone(app.state);
}

function pressPhone(e) {
  if (e.button === 0) phonePressed = true;
}

function releasePhone() {
  if (!phonePressed) return;
  phonePressed = false;
  // After the click that this release makes, on the element the press began on.
  setTimeout(() => {
    if (phoneDeferred && !phonePressed) {
      phoneDeferred = false;
      redrawPhone();
    }
  }, 0);
}

// The screen in its frame: a home button below a home-button screen; the notch over the top of a
// notched one, and the home indicator over its bottom.
function frameParts(frame, scr) {
  if (frame === 'notch') {
    scr.append(h('div', { class: 'notch', testid: 'notch', 'aria-hidden': 'true' }),
      h('div', { class: 'home-indicator', 'aria-hidden': 'true' }));
    return [scr];
  }
  return [scr, h('div', { class: 'home-button', testid: 'home-button', 'aria-hidden': 'true' })];
}

// What the status bar shows of the device's radios: the joined network's bars while Wi-Fi is on,
// and whether cellular data is on.
function radiosOf(d) {
  const dev = d && typeof d === 'object' ? d : {};
  const joined = dev.wifiOn !== false && dev.joined && typeof dev.joined === 'object' ? dev.joined : null;
  return { wifi: joined ? wifiBars(joined.rssi) : null, cellular: dev.cellularData !== false };
}

function fitPhone() {
  const fit = $('phone-fit');
  const phone = $('phone');
  const idiom = phone.classList.contains('idiom-pad') ? 'pad' : 'phone';
  // The frame's own size: a transform does not change it.
  const fw = phone.offsetWidth;
  const fh = phone.offsetHeight;
  const layout = fit.closest('.layout') || document.body;
  const availW = Math.max(200, (layout.clientWidth || fw) - 40);
  let scale = Math.min(1, availW / fw);
  if (idiom === 'pad') scale = Math.min(scale, Math.max(0.3, (window.innerHeight - 90) / fh), 0.75);
  phone.style.transform = scale < 1 ? `scale(${scale})` : '';
  fit.style.width = `${Math.floor(fw * scale)}px`;
  fit.style.height = `${Math.floor(fh * scale)}px`;
}

export function bindPhone() {
  $('phone').addEventListener('pointerdown', pressPhone, true);
  for (const type of ['pointerup', 'pointercancel']) window.addEventListener(type, releasePhone, true);
  window.addEventListener('blur', releasePhone);
  window.addEventListener('resize', fitPhone);
  startClock();
}
