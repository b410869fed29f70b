// The phone's clock, in the status bar and on the lock screen: the host's time, in the device's
// language, as the phone writes it (hours and minutes, no AM or PM). Elements marked
// `data-clock` ("time" or "date") follow it from minute to minute without a redraw.

let language = 'en';

export function useClockLanguage(lang) {
  language = lang;
}

export function clockText(kind, now = new Date()) {
  if (kind === 'date') {
    return new Intl.DateTimeFormat(language, { weekday: 'long', day: 'numeric', month: 'long' }).format(now);
  }
  if (kind === 'short-date') {
    return new Intl.DateTimeFormat(language, { weekday: 'short', day: 'numeric', month: 'short' }).format(now);
  }
  const parts = new Intl.DateTimeFormat(language, { hour: 'numeric', minute: '2-digit' }).formatToParts(now);
  return parts.filter((p) => p.type !== 'dayPeriod').map((p) => p.value).join('').trim();
}

// An element that shows the clock.
export function clockAttrs(kind) {
  return { 'data-clock': kind, text: clockText(kind) };
}

function tick() {
  const now = new Date();
  for (const el of document.querySelectorAll('[data-clock]')) {
    const text = clockText(el.dataset.clock, now);
    if (el.textContent !== text) el.textContent = text;
  }
}

export function startClock() {
  tick();
  setInterval(tick, 1000);
}
