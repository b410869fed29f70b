// One row of a pane, as the state gives it: its cell (label, subtitle, icon) and its control
// (switch, segmented control, slider, text field, link or button), each sending its action.
import { h, scaledImg } from './dom.js';
import { send } from './connection.js';
import { rgba, truthy, fmtNum } from './values.js';
import { words } from './words.js';
import { isRedrawing, forgetDrawnScreen, redrawPhone } from './phone.js';

// UITextField's clear-button modes, as the state gives them.
const CLEAR_NEVER = 0;
const CLEAR_UNLESS_EDITING = 2;

function rowTestId(row) {
  return `row-${row.key ?? row.label ?? row.id}`;
}

function rowText(row, labelStyle, subStyle) {
  return h('span', { class: 'row-text' },
    h('span', { class: 'row-label', text: row.label ?? '', style: labelStyle }),
    row.subtitle != null && row.subtitle !== '' &&
      h('span', { class: 'row-subtitle', text: row.subtitle, style: subStyle }));
}

// `groupLabel` is the section's header: what names a control whose row has no label.
export function rowEl(row, groupLabel) {
  const testid = rowTestId(row);
  const ctlKey = row.key ?? row.label ?? row.id;
  const base = { 'data-row-id': row.id, 'data-cell-class': row.cellClass, 'data-detail': row.detail };
  const icon = row.icon ? h('img', { class: 'row-icon', src: row.icon, alt: '' }) : null;
  const cls = (k) => `row row-${k}${icon ? ' has-icon' : ''}`;

  switch (row.kind) {
    case 'switch': {
      const on = truthy(row.value);
      return h('div', { ...base, class: cls('switch'), testid },
        icon, rowText(row),
        h('button', {
          type: 'button', class: `switch${on ? ' on' : ''}`, role: 'switch',
          'aria-checked': on ? 'true' : 'false', 'aria-label': row.label ?? String(ctlKey),
          testid: `switch-${ctlKey}`,
          onclick: (e) => flipSwitch(e.currentTarget, row.id),
        }));
    }
    case 'segment': {
      const titles = Array.isArray(row.titles) ? row.titles : [];
      const values = Array.isArray(row.values) ? row.values : titles.map((_, i) => i);
      const sel = values.findIndex((v) => String(v) === String(row.value));
      const seg = h('div', {
        class: 'segmented', role: 'radiogroup', 'aria-label': row.label || groupLabel || String(ctlKey),
        onkeydown: (e) => segmentKey(e, seg, titles.length),
      });
      titles.forEach((t, i) => {
        const v = values[i];
        // One stop in the tab order, the chosen one; the arrows move the choice.
        seg.append(h('button', {
          type: 'button', class: `segment${i === sel ? ' selected' : ''}`, role: 'radio',
          'aria-checked': i === sel ? 'true' : 'false', testid: `segment-${v}`, text: t,
          tabindex: i === sel || (sel < 0 && i === 0) ? '0' : '-1',
          onclick: (e) => chooseSegment(e.currentTarget, row.id, v),
        }));
      });
      return h('div', { ...base, class: cls('segment'), testid }, seg);
    }
    case 'slider': {
      const min = Number(row.min ?? 0);
      const max = Number(row.max ?? 1);
      const n = Number(row.segmentCount) || 0;
      const step = n > 0 && max > min ? (max - min) / n : 'any';
      const val = Number(row.value ?? row.default ?? min);
      const shown = row.showValue ? h('output', { class: 'slider-value', text: fmtNum(val) }) : null;
      const id = `slider-${row.id}`;
      const fill = (v) => `${max > min ? Math.min(100, Math.max(0, ((v - min) / (max - min)) * 100)) : 0}%`;
      const input = h('input', {
        type: 'range', id, min, max, step, class: 'slider', testid: `slider-${ctlKey}`,
        'aria-label': row.label || String(ctlKey), value: String(val), style: { '--fill': fill(val) },
        oninput: (e) => {
          const v = Number(e.target.value);
          e.target.style.setProperty('--fill', fill(v));
          if (shown) shown.textContent = fmtNum(v);
        },
        onchange: (e) => send({ type: 'setValue', id: row.id, value: Number(e.target.value) }),
      });
      return h('div', { ...base, class: cls('slider'), testid },
        icon, row.label ? h('label', { class: 'slider-label', for: id, text: row.label }) : null,
        input, shown);
    }
    case 'textField': {
      const id = `field-${row.id}`;
      const orig = row.value == null ? '' : String(row.value);
      const input = h('input', {
        type: 'text', id, class: 'text-field', testid: `field-${ctlKey}`, value: orig,
        autocomplete: 'off', spellcheck: 'false', 'data-orig': orig,
        // The row's own placeholder; without one an empty field shows nothing, as on the phone.
        placeholder: typeof row.placeholder === 'string' && row.placeholder !== '' ? row.placeholder : null,
      });
      const commit = () => {
        const text = input.value;
        if (isRedrawing() || !input.isConnected) return;
        if (text === input.dataset.orig || text === input.dataset.sent) return;
        input.dataset.sent = text;
        send({ type: 'editText', id: row.id, text });
      };
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); commit(); input.blur(); }
      });
      input.addEventListener('blur', commit);
      const mode = Number(row.clearButtonMode) || CLEAR_NEVER;
      const marked = () => input.classList.toggle('has-text', input.value !== '');
      input.addEventListener('input', marked);
      marked();
      const clear = mode === CLEAR_NEVER ? null : h('button', {
        type: 'button', class: 'field-clear', testid: `field-clear-${ctlKey}`,
        'aria-label': words.clearText, tabindex: '-1',
        // The field keeps the keyboard: the press must not take its focus.
        onmousedown: (e) => e.preventDefault(),
        onclick: () => {
          input.value = '';
          marked();
          if (mode === CLEAR_UNLESS_EDITING || document.activeElement !== input) commit();
        },
      });
      return h('div', { ...base, class: cls('textField'), testid, 'data-clear-mode': mode },
        icon, h('label', { class: 'field-label', for: id, text: row.label || 'SSID' }), input, clear);
    }
    case 'link':
      return h('button', {
        ...base, type: 'button', class: cls('link') + ' row-tap', testid,
        onclick: () => send({ type: 'tapRow', id: row.id }),
      }, icon, rowText(row),
      h('span', { class: 'chevron', 'aria-hidden': 'true' }));
    case 'button': {
      const tc = rgba(row.textColor);
      const dc = rgba(row.detailColor);
      return h('button', {
        ...base, type: 'button', class: cls('button') + ' row-tap', testid,
        onclick: () => send({ type: 'tapRow', id: row.id }),
      }, icon,
      rowText(row, { color: tc || 'var(--blue)' }, dc ? { color: dc } : null),
      row.accessoryImage && scaledImg(row.accessoryImage, 'row-accessory', ''));
    }
    default:
      return h('div', { ...base, class: cls('static'), testid }, icon, rowText(row));
  }
}

// The arrow keys of a radio group: the next or previous segment (around the ends), Home and
// End the first and last, each chosen as a click would choose it.
function segmentKey(e, seg, count) {
  const buttons = [...seg.children];
  const at = buttons.indexOf(document.activeElement);
  if (at < 0 || count === 0) return;
  const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: count - 1 }[e.key];
  if (to === undefined) return;
  e.preventDefault();
  const next = buttons[(to + count) % count];
  next.focus();
  next.click();
}

// A segment chosen is checked at once, as a switch is flipped (below), so that the next arrow
// or click goes on from it before the answer is drawn.
function chooseSegment(btn, id, value) {
  if (btn.getAttribute('aria-checked') === 'true') return;
  for (const b of btn.parentElement.children) {
    b.setAttribute('aria-checked', b === btn ? 'true' : 'false');
    b.tabIndex = b === btn ? 0 : -1;
  }
  forgetDrawnScreen();
  send({ type: 'setValue', id, value }).then((ok) => { if (!ok) redrawPhone(); });
}

// A click flips what the switch shows now, as the platform's switch does before its setter
// runs, so that two quick clicks toggle twice even before the first answer is drawn; the next
// state then draws it from the file, whatever that holds.
function flipSwitch(btn, id) {
  const value = btn.getAttribute('aria-checked') !== 'true';
  btn.classList.toggle('on', value);
  btn.setAttribute('aria-checked', value ? 'true' : 'false');
  forgetDrawnScreen();
  send({ type: 'setValue', id, value }).then((ok) => { if (!ok) redrawPhone(); });
}
