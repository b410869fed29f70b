// Building and updating the page's elements: the one way markup is made (strings are always
// text, never parsed), and the small updates that leave a control alone while it is used.

export const $ = (id) => document.getElementById(id);

// Builds an element. Strings become text nodes (never markup). Props: class, testid, text,
// style (object; `--x` keys are custom properties), on<event> handlers, value/checked
// (set last, as properties), anything else as an attribute (true -> "", false/null -> absent).
export function h(tag, props, ...kids) {
  const el = tag === 'svg' || props?.svg
    ? document.createElementNS('http://www.w3.org/2000/svg', tag)
    : document.createElement(tag);
  let value;
  let checked;
  if (props) {
    for (const [k, v] of Object.entries(props)) {
      if (v == null || v === false || k === 'svg') continue;
      if (k === 'class') el.setAttribute('class', v);
      else if (k === 'testid') el.dataset.testid = v;
      else if (k === 'text') el.textContent = v;
      else if (k === 'style') {
        for (const [sk, sv] of Object.entries(v)) if (sv != null) el.style.setProperty(sk, sv);
      } else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
      else if (k === 'value') value = v;
      else if (k === 'checked') checked = v;
      else el.setAttribute(k, v === true ? '' : String(v));
    }
  }
  for (const kid of kids.flat(Infinity)) {
    if (kid == null || kid === false) continue;
    el.append(kid instanceof Node ? kid : String(kid));
  }
  if (value !== undefined) el.value = value;
  if (checked !== undefined) el.checked = checked;
  return el;
}

// An image whose URL names a scale ("name@2x.png") is shown at its point size.
export function scaledImg(src, cls, alt) {
  const img = h('img', { class: cls, src, alt: alt ?? '' });
  const m = /@(\d)x\.[a-z]+$/i.exec(String(src));
  if (m) {
    img.addEventListener('load', () => {
      img.style.width = `${img.naturalWidth / Number(m[1])}px`;
      img.style.height = `${img.naturalHeight / Number(m[1])}px`;
    });
  }
  return img;
}

export function svg(tag, attrs, ...kids) {
  return h(tag, { ...attrs, svg: true }, ...kids);
}

export function isTyping(el) {
  return document.activeElement === el;
}

export function setInputValue(el, v) {
  const s = v == null ? '' : String(v);
  if (!isTyping(el) && el.value !== s) el.value = s;
}

export function setText(id, text) {
  const el = $(id);
  if (el.textContent !== text) el.textContent = text;
}
