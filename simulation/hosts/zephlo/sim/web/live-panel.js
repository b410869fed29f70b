// The Live card: the three shared files as they are now, the log (newest first) and the
// pasteboard.
import { $, h } from './dom.js';
import { fmtTime } from './values.js';

let logKey = null;

export function renderLive(st) {
  const files = st.files || {};
  for (const name of ['domain', 'bluetooth', 'history']) {
    const el = $(`file-${name}`);
    const text = files[name] == null ? '(no file)' : String(files[name]);
    if (el.textContent !== text) el.textContent = text;
    el.classList.toggle('missing', files[name] == null);
  }

  renderLog(Array.isArray(st.log) ? st.log : []);

  const pb = $('pasteboard');
  const ptext = st.pasteboard == null ? '(empty)' : String(st.pasteboard);
  if (pb.textContent !== ptext) pb.textContent = ptext;
  pb.classList.toggle('missing', st.pasteboard == null);
}

// The log, newest first. Entries never change once logged, so only those new since the last
// state are made and only those gone are removed: a click adds one line, not two hundred.
function renderLog(log) {
  const key = `${log.length}|${log.length ? log[log.length - 1].seq : ''}|${log.length ? log[0].seq : ''}`;
  if (key === logKey) return;
  logKey = key;
  const ol = $('log');
  const entry = (e) =>
    h('li', { class: `log-entry kind-${String(e.kind).replace(/[^a-z]/gi, '')}`, 'data-seq': e.seq },
      h('span', { class: 'log-kind', text: e.kind ?? '' }),
      h('span', { class: 'log-text', text: e.text ?? '' }),
      h('time', { class: 'log-time', text: fmtTime(e.time) }));
  const keep = new Set(log.map((e) => String(e.seq)));
  for (const li of [...ol.children]) {
    if (!keep.has(li.dataset.seq)) li.remove();
  }
  const shown = ol.firstElementChild ? Number(ol.firstElementChild.dataset.seq) : -Infinity;
  const fresh = log.filter((e) => Number(e.seq) > shown);
  if (ol.children.length + fresh.length === log.length) {
    if (fresh.length) ol.prepend(...fresh.reverse().map(entry));
  } else {
    // Not the log shown before plus new lines (another server since): drawn anew.
    ol.replaceChildren(...log.slice().reverse().map(entry));
  }
  if (!log.length) ol.append(h('li', { class: 'hint', text: 'Nothing logged yet.' }));
}
