// Tap and long press, as the phone tells them apart, for pointer and keyboard alike.

export const LONG_PRESS_MS = 500;

// Tap and long press on one element: a press held LONG_PRESS_MS fires onLong (and swallows
// the click that follows); a shorter one is a click, fired through onTap. From the keyboard,
// Enter or Space held as long is the long press and a shorter one the tap; the menu key (or
// Shift+F10) is a long press at once.
export function pressable(el, onTap, onLong) {
  let timer = null;
  let fired = false;
  let heldKey = null;
  const cancel = () => { clearTimeout(timer); timer = null; el.classList.remove('pressing'); };
  el.addEventListener('keydown', (e) => {
    if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
      e.preventDefault();
      if (!e.repeat) onLong(e);
      return;
    }
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault(); // the button's own click on these keys: the tap is decided at key up
    if (e.repeat || heldKey) return;
    heldKey = e.key;
    fired = false;
    cancel();
    el.classList.add('pressing');
    timer = setTimeout(() => {
      timer = null;
      fired = true;
      el.classList.remove('pressing');
      onLong(e);
    }, LONG_PRESS_MS);
  });
  el.addEventListener('keyup', (e) => {
    if (e.key !== heldKey) return;
    e.preventDefault();
    heldKey = null;
    const long = fired;
    fired = false;
    cancel();
    if (!long) onTap(e);
  });
  el.addEventListener('blur', () => { heldKey = null; fired = false; cancel(); });
  el.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    fired = false;
    cancel();
    timer = setTimeout(() => { timer = null; fired = true; onLong(e); }, LONG_PRESS_MS);
  });
  el.addEventListener('pointerup', cancel);
  el.addEventListener('pointerleave', cancel);
  el.addEventListener('pointercancel', cancel);
  el.addEventListener('contextmenu', (e) => e.preventDefault());
  el.addEventListener('click', (e) => {
    if (fired) { fired = false; e.preventDefault(); return; }
    onTap(e);
  });
}
