// The state's values as the page shows them: colours, faces, flags, numbers and times.

// [r, g, b, a] on a 0-1 scale -> "rgba(R, G, B, A)", or null.
export function rgba(c) {
  if (!Array.isArray(c) || c.length < 3) return null;
  const clamp = (x) => Math.min(1, Math.max(0, Number(x) || 0));
  const ch = (x) => Math.round(clamp(x) * 255);
  const a = c.length > 3 ? Math.round(clamp(c[3]) * 1000) / 1000 : 1;
  return `rgba(${ch(c[0])}, ${ch(c[1])}, ${ch(c[2])}, ${a})`;
}

// "HelveticaNeue-Thin" -> {family, weight}. The phone's system faces are drawn in the font the
// page ships (Inter, with the weights the header names); any other face by its own name first.
export function fontFor(name) {
  const weights = {
    ultralight: 100, thin: 100, light: 300, regular: 400, roman: 400, medium: 500,
    semibold: 600, bold: 700, heavy: 800, black: 900,
  };
  const fallback = '"Inter", sans-serif';
  if (typeof name !== 'string' || !name) return { family: fallback, weight: 400 };
  const [fam, style = ''] = name.split('-');
  const key = style.toLowerCase().replace(/italic$/, '');
  const weight = weights[key] ?? 400;
  if (/^(HelveticaNeue|Helvetica|\.?SFUI\w*|SFPro\w*)$/.test(fam)) return { family: fallback, weight };
  const spaced = fam.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/"/g, '');
  return { family: `"${spaced}", "${fam.replace(/"/g, '')}", ${fallback}`, weight };
}

export function truthy(v) {
  return v === true || v === 1 || v === '1' || v === 'true' || v === 'YES';
}

export function fmtNum(v) {
  if (!Number.isFinite(v)) return '';
  return Number.isInteger(v) ? String(v) : String(Math.round(v * 100) / 100);
}

export function fmtTime(t) {
  const n = Number(t);
  if (!Number.isFinite(n)) return '';
  const d = new Date(n * 1000);
  const p = (x, w = 2) => String(x).padStart(w, '0');
  return `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
}
