// The Control Center card: the module's tile and the flipswitch as the state shows them, each
// tapped or long-pressed, and the button that fires the Activator event.
import { $, setText } from './dom.js';
import { send } from './connection.js';
import { rgba } from './values.js';
import { pressable } from './press.js';

const FS_GLYPH_ON = '/device/Library/Switches/ZephloSwitch.bundle/glyph@2x.png';
const FS_GLYPH_OFF = '/device/Library/Switches/ZephloSwitch.bundle/glyph-off@2x.png';
const DEFAULT_TINT = 'rgb(0, 122, 255)';

export function renderControlCenter(st) {
  const tile = st.tile || {};
  const tileEl = $('cc-tile');
  const on = !!tile.selected;
  tileEl.classList.toggle('selected', on);
  tileEl.dataset.selected = on ? 'true' : 'false';
  tileEl.setAttribute('aria-pressed', on ? 'true' : 'false');
  tileEl.style.setProperty('--tile-selected', rgba(tile.selectedColor) || DEFAULT_TINT);
  const glyph = $('cc-glyph');
  if (tile.glyph) {
    if (glyph.getAttribute('src') !== tile.glyph) glyph.src = tile.glyph;
    glyph.hidden = false;
  } else {
    glyph.hidden = true;
    glyph.removeAttribute('src');
  }

  const fsOn = Number(st.switch?.state) === 1;
  const fs = $('fs-switch');
  fs.classList.toggle('on', fsOn);
  fs.setAttribute('aria-pressed', fsOn ? 'true' : 'false');
  fs.dataset.state = String(st.switch?.state ?? '');
  fs.dataset.on = fsOn ? 'true' : 'false';
  setText('fs-state', fsOn ? 'On' : 'Off');
  const src = fsOn ? FS_GLYPH_ON : FS_GLYPH_OFF;
  const fg = $('fs-glyph');
  if (fg.getAttribute('src') !== src) fg.src = src;
}

export function bindControlCenter() {
  pressable($('cc-tile'), () => send({ type: 'ccTap' }), () => send({ type: 'ccPress' }));
  pressable($('fs-switch'), () => send({ type: 'switchTap' }), () => send({ type: 'switchAlt' }));
  $('activator-fire').addEventListener('click', () => send({ type: 'activatorFire' }));
  $('fs-glyph').addEventListener('error', (e) => { e.target.hidden = true; });
  $('fs-glyph').addEventListener('load', (e) => { e.target.hidden = false; });
}
