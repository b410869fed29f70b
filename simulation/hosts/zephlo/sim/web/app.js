// zephlo sim page: renders the server's state object and sends actions. It decides nothing
// itself. Everything lives inside this function; the only global is `window.zephloSim`.
(() => {
  'use strict';

  const LONG_PRESS_MS = 500;
  const BANNER_SHOW_MS = 5000;
  const RETRY_MS = 1000;
  const HOME_ICON = '/device/Library/PreferenceBundles/ZephloSettings.bundle/icon@2x.png';
  const FS_GLYPH_ON = '/device/Library/Switches/ZephloSwitch.bundle/glyph@2x.png';
  const FS_GLYPH_OFF = '/device/Library/Switches/ZephloSwitch.bundle/glyph-off@2x.png';
  const DEFAULT_TINT = 'rgb(0, 122, 255)';
  // UITextField's clear-button modes, as the state gives them.
  const CLEAR_NEVER = 0;
  const CLEAR_UNLESS_EDITING = 2;
  const DEFAULT_SWITCH_ON = 'rgb(52, 199, 89)';
  const SCREEN_SIZE = { phone: [375, 667], pad: [768, 1024] };
  const BEZEL = 12;

  const app = {
    state: null,
    send,
    refresh,
  };
  window.zephloSim = app;

  const $ = (id) => document.getElementById(id);

  // The phone's own words (the Settings app's and the platform's) in the device's language. The
  // add-on's texts arrive in the state already localised by its bundle, in the same languages.
  const WORDS = {
    en: {
      settings: 'Settings', back: 'Back', actions: 'Actions', cancel: 'Cancel', done: 'Done', delete: 'Delete', copy: 'Copy',
      clearText: 'Clear text', clearHistory: 'Clear history', browser: 'In-app browser',
      reader: 'Reader', browserNote: 'The in-app browser would load this address:',
      readerNote: 'It would open in reader view.',
      lockAsked: 'Enter Passcode', lockSkipped: 'Unlocked without passcode', wifi: 'Wi-Fi',
      networks: 'Networks', knownNetworks: 'Known Networks', noNetworks: 'No networks',
      pullToRefresh: 'Pull down to refresh', weakHidden: (n) => `${n} weak network${n === 1 ? '' : 's'} hidden`,
    },
    de: {
      settings: 'Einstellungen', back: 'Zurück', actions: 'Aktionen', cancel: 'Abbrechen', done: 'Fertig', delete: 'Löschen', copy: 'Kopieren',
      clearText: 'Text löschen', clearHistory: 'Verlauf löschen', browser: 'In-App-Browser',
      reader: 'Reader', browserNote: 'Der In-App-Browser würde diese Adresse laden:',
      readerNote: 'Sie würde in der Reader-Ansicht geöffnet.',
      lockAsked: 'Code eingeben', lockSkipped: 'Ohne Code entsperrt', wifi: 'WLAN',
      networks: 'Netzwerke', knownNetworks: 'Bekannte Netzwerke', noNetworks: 'Keine Netzwerke',
      pullToRefresh: 'Zum Aktualisieren nach unten ziehen', weakHidden: (n) => `${n} schwache${n === 1 ? 's Netzwerk' : ' Netzwerke'} ausgeblendet`,
    },
  };
  let words = WORDS.en;

  // "de", "de-DE", "de_DE" -> WORDS.de; a language the page has no words for -> English.
  function wordsFor(language) {
    const primary = String(language || 'en').toLowerCase().split(/[-_]/)[0];
    return { lang: WORDS[primary] ? primary : 'en', words: WORDS[primary] || WORDS.en };
  }

  // ---------------------------------------------------------------- DOM helpers

  // Builds an element. Strings become text nodes (never markup). Props: class, testid, text,
  // style (object; `--x` keys are custom properties), on<event> handlers, value/checked
  // (set last, as properties), anything else as an attribute (true -> "", false/null -> absent).
  function h(tag, props, ...kids) {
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
  function scaledImg(src, cls, alt) {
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

  function svg(tag, attrs, ...kids) {
    return h(tag, { ...attrs, svg: true }, ...kids);
  }

  // [r, g, b, a] on a 0-1 scale -> "rgba(R, G, B, A)", or null.
  function rgba(c) {
    if (!Array.isArray(c) || c.length < 3) return null;
    const clamp = (x) => Math.min(1, Math.max(0, Number(x) || 0));
    const ch = (x) => Math.round(clamp(x) * 255);
    const a = c.length > 3 ? Math.round(clamp(c[3]) * 1000) / 1000 : 1;
    return `rgba(${ch(c[0])}, ${ch(c[1])}, ${ch(c[2])}, ${a})`;
  }

  // "HelveticaNeue-Thin" -> {family, weight}. The phone's system faces are drawn in the font the
  // page ships (Inter, with the weights the header names); any other face by its own name first.
  function fontFor(name) {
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

  function truthy(v) {
    return v === true || v === 1 || v === '1' || v === 'true' || v === 'YES';
  }

  function isTyping(el) {
    return document.activeElement === el;
  }

  function setInputValue(el, v) {
    const s = v == null ? '' : String(v);
    if (!isTyping(el) && el.value !== s) el.value = s;
  }

  // Tap and long press on one element: a press held LONG_PRESS_MS fires onLong (and swallows
  // the click that follows); a shorter one is a click, fired through onTap. From the keyboard,
  // Enter or Space held as long is the long press and a shorter one the tap; the menu key (or
  // Shift+F10) is a long press at once.
  function pressable(el, onTap, onLong) {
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

  // ---------------------------------------------------------------- talking to the server

  let postQueue = Promise.resolve();
  let postsApplied = 0;
  let getsApplied = 0;
  let getInFlight = false;
  let getAgain = false;

  // Sends one action; actions go out one after another, each after the previous answer.
  function send(action) {
    const job = postQueue.then(async () => {
      const getsAtSend = getsApplied;
      let res;
      let body;
      try {
        res = await fetch('/api/action', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(action),
          cache: 'no-store',
        });
        const text = await res.text();
        try { body = JSON.parse(text); } catch { body = null; }
        if (res.status === 409 && body && typeof body.error === 'string') {
          // What is presented on the phone blocks it: its reason, as the person would be told.
          showError(`Not done: ${body.error}`, 'blocked');
          nudgeModal();
          return null;
        }
        if (!res.ok || body == null || typeof body !== 'object') {
          const msg = body && typeof body.error === 'string' ? body.error : (text || res.statusText);
          showError(`${action.type}: ${msg} (HTTP ${res.status})`);
          return null;
        }
        if (typeof body.error === 'string' && !body.screen) {
          showError(`${action.type}: ${body.error}`);
          return null;
        }
      } catch (err) {
        showError(`${action.type}: ${err.message || err}`, 'connection');
        return null;
      }
      postsApplied += 1;
      apply(body);
      // A state fetched while this action was on its way may be newer than this answer.
      if (getsApplied !== getsAtSend) refresh();
      return body;
    });
    postQueue = job.catch(() => null);
    return job;
  }

  // Fetches the state; coalesced: while one fetch is in flight, one more follows it.
  function refresh() {
    if (getInFlight) { getAgain = true; return; }
    getInFlight = true;
    const postsAtStart = postsApplied;
    fetch('/api/state', { cache: 'no-store' })
      .then((res) => {
        if (!res.ok) throw new Error(`GET /api/state: HTTP ${res.status}`);
        return res.json();
      })
      .then((st) => {
        // An action's answer arrived meanwhile: this state may be older than it; fetch again.
        if (postsApplied !== postsAtStart) { getAgain = true; return; }
        getsApplied += 1;
        apply(st);
      })
      .catch((err) => showError(err.message || String(err), 'connection'))
      .finally(() => {
        getInFlight = false;
        if (getAgain) { getAgain = false; refresh(); }
      });
  }

  // Live updates: one WebSocket a tab. Browsers keep WebSockets apart from the six connections
  // they open to one host, so a tab's socket never takes a request's place, however many tabs
  // are open. Each message {"type":"change"} (the first at once) fetches the state.
  let live = null;
  function connect() {
    if (live) live.close();
    const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/api/live`);
    live = socket;
    socket.addEventListener('open', () => { socketOpen = true; showConn(); });
    socket.addEventListener('message', (e) => {
      let msg = null;
      try { msg = JSON.parse(e.data); } catch { return; }
      if (msg && msg.type === 'change') refresh();
    });
    socket.addEventListener('close', () => {
      if (live !== socket) return;
      live = null;
      socketOpen = false;
      showConn();
      setTimeout(connect, RETRY_MS);
    });
  }

  // The badge: live while the socket is open and the device's root is there (the state says
  // whether it is, and why not).
  let socketOpen = false;
  function showConn() {
    const el = $('conn');
    const root = app.state && app.state.live;
    const rootOk = !root || root.ok !== false;
    const state = !socketOpen ? 'reconnecting' : rootOk ? 'live' : 'not-live';
    el.textContent = state === 'live' ? 'live' : state === 'not-live' ? 'not live' : 'reconnecting…';
    el.title = state === 'not-live' && typeof root.reason === 'string' ? root.reason : '';
    el.dataset.state = state;
    el.classList.toggle('live', state === 'live');
  }

  // An error is either the server's refusal of an action, which stays until dismissed, or a
  // lost connection, which goes once a state arrives from the server again.
  let errorKind = null;

  function showError(msg, kind = 'refused') {
    $('error-text').textContent = msg;
    $('error-bar').hidden = false;
    errorKind = kind;
  }

  function hideError() {
    $('error-bar').hidden = true;
    errorKind = null;
  }

  // ---------------------------------------------------------------- rendering

  function apply(st) {
    if (!st || typeof st !== 'object') return;
    if (errorKind === 'connection') hideError();
    // A refusal because of the modal says nothing once it is answered.
    if (errorKind === 'blocked' && !st.screen?.modal) hideError();
    app.state = st;
    showConn();
    renderPhone(st);
    renderControlCenter(st);
    renderDevice(st);
    renderService(st);
    renderLive(st);
  }

  // ---- 1. phone

  let phoneKey = null;
  let rerendering = false; // a focused field removed by a re-render must not commit on blur
  let paneIdentity = null;
  // While a pointer is down on the phone the screen is not redrawn, so that the press ends on
  // the element it began on and its click is not lost (a quick second click on a switch).
  let phonePressed = false;
  let phoneDeferred = false;

  function renderPhone(st) {
    if (phonePressed) { phoneDeferred = true; return; }
    const dev = st.device || {};
    const idiom = dev.idiom === 'pad' ? 'pad' : 'phone';
    const key = JSON.stringify([st.screen, st.presented, st.windowTint, dev.style, dev.language, idiom]);
    if (key === phoneKey) return;
    phoneKey = key;
    const language = wordsFor(dev.language);
    words = language.words;

    const phone = $('phone');
    const screen = st.screen || { kind: 'home' };
    const identity = `${screen.kind}|${screen.pane}|${screen.depth}`;

    // Keep what the person is doing across a re-render: scroll position and focused control.
    const oldContent = phone.querySelector('.content');
    const keepScroll = oldContent && identity === paneIdentity ? oldContent.scrollTop : null;
    let focus = null;
    const active = document.activeElement;
    if (active && phone.contains(active) && active.dataset.testid) {
      focus = { id: active.dataset.testid };
      if (active.tagName === 'INPUT' && active.type === 'text') {
        focus.value = active.value;
        focus.dirty = active.value !== (active.dataset.orig ?? '');
        focus.start = active.selectionStart;
        focus.end = active.selectionEnd;
      }
    }
    paneIdentity = identity;

    phone.className = `phone idiom-${idiom} style-${dev.style === 'dark' ? 'dark' : 'light'}`;
    phone.dataset.style = dev.style === 'dark' ? 'dark' : 'light';
    phone.dataset.idiom = idiom;
    phone.lang = language.lang;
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

    const [w, hgt] = SCREEN_SIZE[idiom];
    const scr = h('div', { class: 'screen', style: { width: `${w}px`, height: `${hgt}px` } });
    scr.append(statusBar());

    let content;
    if (screen.kind === 'list') content = listScreen(scr, screen);
    else if (screen.kind === 'history') content = historyScreen(scr, screen);
    else content = homeScreen(scr);
    scr.append(content);

    const overlay = presentedOverlay(st.presented, idiom);
    if (overlay) {
      // Behind a modal nothing on the screen is reachable, by pointer, keyboard or reader.
      for (const el of scr.children) el.inert = true;
      overlay.classList.add('modal-layer');
      scr.append(overlay);
    }

    rerendering = true;
    try { phone.replaceChildren(scr); } finally { rerendering = false; }
    fitPhone();

    // Scroll: same pane -> where it was; a new pane -> the initial offset (header partly hidden).
    if (keepScroll != null) content.scrollTop = keepScroll;
    else content.scrollTop = Number(content.dataset.initialScroll) || 0;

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
          : back.id ? phone.querySelector(`[data-testid="${CSS.escape(back.id)}"]`) : null;
        el?.focus({ preventScroll: true });
      }
    }
    modalUp = !!overlay;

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
  function nudgeModal() {
    const box = modalLayer()?.firstElementChild;
    if (!box) return;
    box.classList.remove('nudge');
    void box.offsetWidth;
    box.classList.add('nudge');
  }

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
        if (app.state) renderPhone(app.state);
      }
    }, 0);
  }

  function fitPhone() {
    const fit = $('phone-fit');
    const phone = $('phone');
    const idiom = phone.classList.contains('idiom-pad') ? 'pad' : 'phone';
    const [w, hgt] = SCREEN_SIZE[idiom];
    const fw = w + 2 * BEZEL;
    const fh = hgt + 2 * BEZEL;
    const layout = fit.closest('.layout') || document.body;
    const availW = Math.max(200, (layout.clientWidth || fw) - 40);
    let scale = Math.min(1, availW / fw);
    if (idiom === 'pad') scale = Math.min(scale, Math.max(0.3, (window.innerHeight - 90) / fh), 0.75);
    phone.style.transform = scale < 1 ? `scale(${scale})` : '';
    fit.style.width = `${Math.floor(fw * scale)}px`;
    fit.style.height = `${Math.floor(fh * scale)}px`;
  }

  function statusBar() {
    return h('div', { class: 'statusbar', 'aria-hidden': 'true' },
      h('span', { class: 'sb-left', text: 'Carrier' }),
      h('span', { class: 'sb-time', text: '9:41' }),
      h('span', { class: 'sb-right' }, h('span', { class: 'battery' })));
  }

  function navBar({ back, title, titleImage, right }) {
    const bar = h('div', { class: 'navbar' });
    const left = h('div', { class: 'nav-left' });
    if (back) {
      left.append(h('button', {
        type: 'button', class: 'nav-btn nav-back', testid: 'nav-back',
        onclick: () => send({ type: 'back' }),
      }, h('span', { class: 'chevron-left', 'aria-hidden': 'true' }), back));
    }
    const mid = h('div', { class: 'nav-title' });
    if (titleImage) mid.append(scaledImg(titleImage, 'title-image', 'Zephlo X'));
    else if (title) mid.append(h('span', { class: 'nav-title-text', text: title }));
    const rightEl = h('div', { class: 'nav-right' });
    if (right) rightEl.append(right);
    bar.append(left, mid, rightEl);
    return bar;
  }

  function backTitle(screen) {
    return (screen.depth ?? 1) <= 1 ? words.settings : words.back;
  }

  function homeScreen(scr) {
    scr.append(navBar({ title: words.settings }));
    const content = h('div', { class: 'content' });
    const entry = h('button', {
      type: 'button', class: 'row row-tap', testid: 'home-entry',
      onclick: () => send({ type: 'open' }),
    },
    h('img', { class: 'row-icon', src: HOME_ICON, alt: '' }),
    h('span', { class: 'row-text' }, h('span', { class: 'row-label', text: 'Zephlo X' })),
    h('span', { class: 'chevron', 'aria-hidden': 'true' }));
    content.append(h('div', { class: 'list' },
      h('div', { class: 'section' }, h('div', { class: 'section-header spacer' }),
        h('div', { class: 'group' }, entry))));
    return content;
  }

  function listScreen(scr, screen) {
    let right = null;
    const rb = screen.rightButton;
    if (rb && rb.title) {
      right = h('button', {
        type: 'button', class: 'nav-btn', testid: rb.title === 'Wi-Fi' ? 'nav-wifi' : 'nav-right',
        text: rb.title, onclick: () => send({ type: 'wifi' }),
      });
    } else if (rb && rb.systemItem === 'trash') {
      right = trashButton();
    }
    scr.append(navBar({ back: backTitle(screen), title: screen.title, titleImage: screen.titleImage, right }));

    const content = h('div', { class: 'content' });
    const list = h('div', { class: 'list' });
    const hd = screen.header;
    if (hd && typeof hd === 'object') {
      const height = Number(hd.height) || 0;
      const visible = Math.min(height, Math.max(0, Number(hd.visible ?? height)));
      const hidden = height - visible;
      const mid = height / 2;
      const tf = fontFor(hd.titleFont);
      const bf = fontFor(hd.bylineFont);
      list.append(h('div', { class: 'pane-header', testid: 'pane-header', style: { height: `${height}px` } },
        hd.title != null && h('div', {
          class: 'header-title', testid: 'header-title', text: hd.title,
          style: {
            top: `${mid + (Number(hd.titleCenterY) || 0)}px`,
            'font-size': `${Number(hd.titleSize) || 40}px`,
            'font-family': tf.family, 'font-weight': String(tf.weight),
          },
        }),
        hd.byline != null && h('div', {
          class: 'header-byline', testid: 'header-byline', text: hd.byline,
          style: {
            top: `${mid + (Number(hd.bylineCenterY) || 0)}px`,
            'font-size': `${Number(hd.bylineSize) || 15}px`,
            'font-family': bf.family, 'font-weight': String(bf.weight),
          },
        })));
      // Enough room below that the list can always be scrolled to hide the band's top part.
      list.style.minHeight = `calc(100% + ${hidden}px)`;
      content.dataset.initialScroll = String(hidden);
    }
    for (const section of screen.sections || []) list.append(sectionEl(section));
    content.append(list);
    return content;
  }

  function trashButton() {
    const icon = svg('svg', { class: 'trash-icon', viewBox: '0 0 22 24', width: '20', height: '22', 'aria-hidden': 'true' },
      svg('path', { d: 'M2 5h18M8 5V2.5h6V5M4.5 5l1.2 16.5h10.6L17.5 5M9 9v9M13 9v9', fill: 'none', stroke: 'currentColor', 'stroke-width': '1.6', 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
    return h('button', {
      type: 'button', class: 'nav-btn nav-trash', testid: 'nav-trash', 'aria-label': words.clearHistory,
      onclick: () => send({ type: 'historyClear' }),
    }, icon);
  }

  function sectionEl(section) {
    const el = h('div', { class: 'section' });
    if (section.header) el.append(h('div', { class: 'section-header', text: section.header }));
    else el.append(h('div', { class: 'section-header spacer' }));
    const group = h('div', { class: 'group' });
    for (const row of section.rows || []) group.append(rowEl(row));
    el.append(group);
    if (section.footer) el.append(h('div', { class: 'section-footer', text: section.footer }));
    return el;
  }

  function rowTestId(row) {
    return `row-${row.key ?? row.label ?? row.id}`;
  }

  function rowText(row, labelStyle, subStyle) {
    return h('span', { class: 'row-text' },
      h('span', { class: 'row-label', text: row.label ?? '', style: labelStyle }),
      row.subtitle != null && row.subtitle !== '' &&
        h('span', { class: 'row-subtitle', text: row.subtitle, style: subStyle }));
  }

  function rowEl(row) {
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
        const seg = h('div', { class: 'segmented', role: 'radiogroup', 'aria-label': row.label || String(ctlKey) });
        titles.forEach((t, i) => {
          const v = values[i];
          seg.append(h('button', {
            type: 'button', class: `segment${i === sel ? ' selected' : ''}`, role: 'radio',
            'aria-checked': i === sel ? 'true' : 'false', testid: `segment-${v}`, text: t,
            onclick: () => { if (i !== sel) send({ type: 'setValue', id: row.id, value: v }); },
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
        });
        const commit = () => {
          const text = input.value;
          if (rerendering || !input.isConnected) return;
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

  // A click flips what the switch shows now, as the platform's switch does before its setter
  // runs, so that two quick clicks toggle twice even before the first answer is drawn; the next
  // state then draws it from the file, whatever that holds.
  function flipSwitch(btn, id) {
    const value = btn.getAttribute('aria-checked') !== 'true';
    btn.classList.toggle('on', value);
    btn.setAttribute('aria-checked', value ? 'true' : 'false');
    phoneKey = null;
    send({ type: 'setValue', id, value }).then((ok) => { if (!ok && app.state) renderPhone(app.state); });
  }

  function fmtNum(v) {
    if (!Number.isFinite(v)) return '';
    return Number.isInteger(v) ? String(v) : String(Math.round(v * 100) / 100);
  }

  // ---- history viewer

  let openMenu = null;

  function closeMenu() {
    if (openMenu) { openMenu.remove(); openMenu = null; }
  }

  document.addEventListener('pointerdown', (e) => {
    if (openMenu && !openMenu.contains(e.target)) closeMenu();
  }, true);
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeMenu(); });

  function historyScreen(scr, screen) {
    const right = screen.rightButton && screen.rightButton.systemItem === 'trash' ? trashButton()
      : screen.rightButton && screen.rightButton.title
        ? h('button', { type: 'button', class: 'nav-btn', testid: 'nav-wifi', text: screen.rightButton.title, onclick: () => send({ type: 'wifi' }) })
        : null;
    scr.append(navBar({ back: backTitle(screen), title: screen.title, titleImage: screen.titleImage, right }));
    const content = h('div', { class: 'content' });
    const lines = Array.isArray(screen.lines) ? screen.lines : [];
    const group = h('div', { class: 'group history', role: 'list', 'aria-label': screen.title || 'History' });
    lines.forEach((line, i) => group.append(historyRow(scr, line, i)));
    // No lines: a table of zero rows, which shows nothing but its background.
    const list = h('div', { class: 'list' }, lines.length > 0 && h('div', { class: 'section' },
      h('div', { class: 'section-header spacer' }), group));
    content.append(list);
    return content;
  }

  function historyRow(scr, line, i) {
    const text = h('div', { class: 'hist-slide' }, h('span', { class: 'hist-text', text: String(line) }));
    const del = h('button', {
      type: 'button', class: 'hist-delete', testid: `history-delete-${i}`, text: words.delete,
      onclick: (e) => { e.stopPropagation(); send({ type: 'historyDelete', row: i }); },
    });
    const row = h('div', { class: 'hist-row', testid: `history-row-${i}`, tabindex: '0', role: 'listitem' }, text, del);

    let timer = null;
    let startX = null;
    let dx = 0;
    const stop = () => { clearTimeout(timer); timer = null; };
    const showMenu = (clientX, clientY) => {
      closeMenu();
      const r = scr.getBoundingClientRect();
      const scale = r.width / scr.offsetWidth || 1;
      const x = (clientX - r.left) / scale;
      const y = (clientY - r.top) / scale;
      const menu = h('div', { class: 'copy-menu', role: 'menu', style: {
        left: `${Math.max(8, Math.min(x - 40, scr.offsetWidth - 100))}px`,
        top: `${Math.max(30, y - 48)}px`,
      } }, h('button', {
        type: 'button', role: 'menuitem', testid: 'history-copy', text: words.copy,
        onclick: () => { closeMenu(); send({ type: 'historyCopy', row: i }); },
      }));
      scr.append(menu);
      openMenu = menu;
    };

    row.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || e.target === del) return;
      startX = e.clientX;
      dx = 0;
      stop();
      const { clientX, clientY } = e;
      timer = setTimeout(() => { timer = null; startX = null; showMenu(clientX, clientY); }, LONG_PRESS_MS);
    });
    row.addEventListener('pointermove', (e) => {
      if (startX == null) return;
      dx = e.clientX - startX;
      if (Math.abs(dx) > 6) stop();
      if (dx < 0) text.style.transform = `translateX(${Math.max(dx, -96)}px)`;
    });
    const end = () => {
      stop();
      if (startX == null) return;
      startX = null;
      text.style.transform = '';
      for (const other of row.parentElement?.querySelectorAll('.hist-row.swiped') || []) {
        if (other !== row) other.classList.remove('swiped');
      }
      if (dx < -40) row.classList.add('swiped');
      else if (dx > 20) row.classList.remove('swiped');
    };
    row.addEventListener('pointerup', end);
    row.addEventListener('pointercancel', end);
    row.addEventListener('pointerleave', end);
    row.addEventListener('contextmenu', (e) => { e.preventDefault(); stop(); showMenu(e.clientX, e.clientY); });
    row.addEventListener('keydown', (e) => {
      if (e.key === 'Delete' || e.key === 'Backspace') send({ type: 'historyDelete', row: i });
      if ((e.key === 'c' || e.key === 'C') && (e.ctrlKey || e.metaKey)) send({ type: 'historyCopy', row: i });
    });
    return row;
  }

  // ---- presented alert / sheet / popover / browser

  function presentedOverlay(p, idiom) {
    closeMenu();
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

  // ---- 2. Control Center

  function renderControlCenter(st) {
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
    $('fs-state').textContent = fsOn ? 'On' : 'Off';
    const src = fsOn ? FS_GLYPH_ON : FS_GLYPH_OFF;
    const fg = $('fs-glyph');
    if (fg.getAttribute('src') !== src) fg.src = src;
  }

  // ---- 3. device

  let btKey = null;

  function renderDevice(st) {
    const d = st.device || {};
    $('device-style').checked = d.style === 'dark';

    const sel = $('device-version');
    const v = Number(d.platformVersion);
    const match = [...sel.options].find((o) => o.value !== '' && Number(o.value) === v);
    const other = $('device-version-other');
    other.hidden = !!match;
    other.textContent = match ? 'Other' : `Other (${Number.isFinite(v) ? v : '?'})`;
    if (!isTyping(sel)) sel.value = match ? match.value : '';
    setInputValue($('device-version-number'), Number.isFinite(v) ? v : '');

    if (!isTyping($('device-idiom'))) $('device-idiom').value = d.idiom === 'pad' ? 'pad' : 'phone';
    const lang = $('device-language');
    if (d.language && ![...lang.options].some((o) => o.value === d.language)) {
      lang.append(h('option', { value: d.language, text: d.language }));
    }
    if (!isTyping(lang)) lang.value = d.language || 'en';

    const schemes = Array.isArray(d.installedURLSchemes) ? d.installedURLSchemes : [];
    $('device-app-tweetbot').checked = schemes.includes('tweetbot');
    $('device-app-twitter').checked = schemes.includes('twitter');

    const paired = Array.isArray(d.pairedBluetoothDevices) ? d.pairedBluetoothDevices : [];
    const key = JSON.stringify(paired);
    if (key !== btKey) {
      btKey = key;
      const list = $('bt-list');
      list.replaceChildren(...paired.map((dev, i) => {
        const named = dev && typeof dev.name === 'string';
        return h('li', { testid: `bt-device-${i}` },
          h('span', { class: named ? 'bt-name' : 'bt-name unnamed', text: named ? dev.name : '(no name)' }),
          h('button', {
            type: 'button', class: 'btn small secondary', testid: `bt-remove-${i}`,
            'aria-label': `Unpair ${named ? dev.name : 'unnamed device'}`, text: 'Remove',
            onclick: () => send({ type: 'bluetoothRemove', index: i }),
          }));
      }));
      if (!paired.length) list.append(h('li', { class: 'hint', text: 'None paired.' }));
    }

    const org = d.organizer || {};
    $('po-library').checked = !!org.library;
    if (!isTyping($('po-show'))) {
      $('po-show').value = org.showTweaks === true ? 'true' : org.showTweaks === false ? 'false' : 'missing';
    }
    setInputValue($('po-name'), org.tweaksName ?? '');
  }

  function sendDevice(fields) {
    return send({ type: 'device', ...fields });
  }

  function sendOrganizer() {
    const show = $('po-show').value;
    const name = $('po-name').value;
    return send({
      type: 'organizer',
      library: $('po-library').checked,
      showTweaks: show === 'true' ? true : show === 'false' ? false : null,
      tweaksName: name === '' ? null : name,
    });
  }

  function bindDeviceControls() {
    $('device-style').addEventListener('change', (e) => sendDevice({ style: e.target.checked ? 'dark' : 'light' }));
    $('device-version').addEventListener('change', (e) => {
      if (e.target.value !== '') sendDevice({ platformVersion: Number(e.target.value) });
    });
    $('device-version-number').addEventListener('change', (e) => {
      const v = Number(e.target.value);
      if (e.target.value !== '' && Number.isFinite(v)) sendDevice({ platformVersion: v });
    });
    $('device-version-number').addEventListener('keydown', (e) => {
      if (e.key === 'Enter') e.target.blur();
    });
    $('device-idiom').addEventListener('change', (e) => sendDevice({ idiom: e.target.value }));
    $('device-language').addEventListener('change', (e) => sendDevice({ language: e.target.value }));
    for (const id of ['device-app-tweetbot', 'device-app-twitter']) {
      $(id).addEventListener('change', (e) => {
        const cur = app.state?.device?.installedURLSchemes;
        const list = (Array.isArray(cur) ? cur : []).filter((s) => s !== e.target.value);
        if (e.target.checked) list.push(e.target.value);
        sendDevice({ installedURLSchemes: list });
      });
    }
    $('bt-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const name = $('bt-name').value;
      send({ type: 'bluetoothAdd', name }).then((ok) => { if (ok) $('bt-name').value = ''; });
    });
    $('bt-add-unnamed').addEventListener('click', () => send({ type: 'bluetoothAdd' }));
    $('po-library').addEventListener('change', sendOrganizer);
    $('po-show').addEventListener('change', sendOrganizer);
    $('po-name').addEventListener('change', sendOrganizer);
    $('po-name').addEventListener('keydown', (e) => { if (e.key === 'Enter') e.target.blur(); });
  }

  // ---- 4. service stand-in

  // Undefined until the first state comes: a banner or an alert from before the page connected
  // is not new.
  let bannerSeq;
  let bannerTimers = [];
  let alertSeq;
  let wifiKey = null;
  let lockKey = null;
  let listKey = null;
  let svcBtKey = null;

  function bannerMeta(b) {
    const parts = [b.sound ? 'sound and vibration' : 'silent', `tap: ${b.tap ?? ''}`];
    if (b.clearGesture) {
      parts.push(`${b.clearGesture} clears notifications${b.scrollSize != null ? `, scroll size ${b.scrollSize}` : ''}`);
    }
    return parts.join(' · ');
  }

  function renderBanner(b) {
    const card = $('service-banner');
    if (bannerSeq === undefined) {
      bannerSeq = b && typeof b === 'object' ? b.seq : null;
      return;
    }
    if (!b || typeof b !== 'object' || b.seq === bannerSeq) return;
    bannerSeq = b.seq;
    bannerTimers.forEach(clearTimeout);
    $('service-banner-title').textContent = b.title == null ? '' : String(b.title);
    $('service-banner-text').textContent = b.message == null ? '' : String(b.message);
    $('service-banner-meta').textContent = bannerMeta(b);
    card.dataset.seq = String(b.seq);
    card.dataset.sound = String(!!b.sound);
    card.hidden = false;
    card.classList.remove('fading');
    void card.offsetWidth; // restart the entrance animation
    card.classList.add('shown');
    $('banner-empty').hidden = true;
    bannerTimers = [
      setTimeout(() => card.classList.add('fading'), BANNER_SHOW_MS),
      setTimeout(() => {
        card.hidden = true;
        card.classList.remove('shown', 'fading');
        $('banner-empty').hidden = false;
      }, BANNER_SHOW_MS + 800),
    ];
  }

  // The alert stays until OK is pressed, as on the phone; only one raised after the page loaded.
  function renderAlert(al) {
    if (alertSeq === undefined) {
      alertSeq = al && typeof al === 'object' ? al.seq : null;
      return;
    }
    if (!al || typeof al !== 'object' || al.seq === alertSeq) return;
    alertSeq = al.seq;
    $('service-alert-title').textContent = al.title == null ? '' : String(al.title);
    $('service-alert-message').textContent = al.message == null ? '' : String(al.message);
    $('service-alert').hidden = false;
  }

  function setText(id, text) {
    const el = $(id);
    if (el.textContent !== text) el.textContent = text;
  }

  function renderServiceDevice(d, paired) {
    setText('svc-wifi', d.wifiOn === false ? 'Off' : 'On');
    const j = d.joined && typeof d.joined === 'object' ? d.joined : null;
    setText('svc-network', j ? `${j.name ?? ''} · ${j.rssi ?? ''} dBm · ${j.security ?? ''}` : 'Not connected');
    $('svc-network').classList.toggle('missing', !j);
    setText('svc-cellular', d.cellularData === false
      ? `Off${d.cellularOffByService ? ' (turned off by the service)' : ''}` : 'On');
    const connected = Array.isArray(d.connectedBluetooth) ? d.connectedBluetooth.map(String) : [];
    setText('svc-bluetooth', connected.length ? `${connected.length} connected` : 'None connected');

    const names = (Array.isArray(paired) ? paired : [])
      .map((p) => (p && typeof p.name === 'string' ? p.name : null)).filter((n) => n);
    const key = JSON.stringify([connected, names]);
    if (key === svcBtKey) return;
    svcBtKey = key;
    $('svc-bt-paired').replaceChildren(...names.map((n) => h('option', { value: n })));
    const ul = $('svc-bt-connected');
    ul.replaceChildren(...connected.map((name, i) =>
      h('li', { testid: `service-bt-connected-${i}` },
        h('span', { class: 'bt-name', text: name }),
        h('button', {
          type: 'button', class: 'btn small secondary', text: 'Disconnect',
          'aria-label': `Disconnect ${name}`, testid: `service-bt-disconnect-${i}`,
          onclick: () => send({ type: 'serviceBluetoothDisconnect', name }),
        }))));
  }

  function renderLock(lock) {
    const key = JSON.stringify([lock, words.lockAsked]);
    if (key === lockKey) return;
    lockKey = key;
    const el = $('lock-screen');
    if (!lock || typeof lock !== 'object') {
      el.dataset.state = 'none';
      setText('lock-title', 'Not asked yet');
      setText('lock-reason', 'Press "Lock screen" to ask for the passcode.');
      return;
    }
    el.dataset.state = lock.skipped ? 'skipped' : 'asked';
    el.dataset.seq = String(lock.seq);
    setText('lock-title', lock.skipped ? words.lockSkipped : words.lockAsked);
    setText('lock-reason', lock.reason == null ? '' : String(lock.reason));
    el.classList.remove('flash');
    void el.offsetWidth; // a new answer flashes, even when it says the same
    el.classList.add('flash');
  }

  // The Settings app's Wi-Fi list as the service last showed it, its options applied.
  function renderWifiList(list, wifiOn) {
    const key = JSON.stringify([list, wifiOn, words.wifi]);
    if (key === listKey) return;
    listKey = key;
    const box = $('wifi-list');
    if (!list || typeof list !== 'object') {
      box.dataset.state = 'none';
      box.replaceChildren(h('p', { class: 'hint', text: 'Press "Show Wi-Fi list" to see it.' }));
      return;
    }
    box.dataset.state = list.applied ? 'applied' : 'plain';
    box.dataset.seq = String(list.seq);
    const rows = Array.isArray(list.networks) ? list.networks : [];
    const row = (n, i) => h('li', {
      class: `wl-row${n.joined ? ' joined' : ''}`, testid: `wifi-row-${i}`, 'data-name': n.name ?? '',
    },
    h('span', { class: 'wl-check', 'aria-label': n.joined ? 'joined' : null, text: n.joined ? '✓' : '' }),
    h('span', { class: 'wl-main' },
      h('span', { class: 'wl-name', text: n.name ?? '' }),
      (n.security != null || n.rssi != null || n.mac != null) && h('span', { class: 'wl-sub' },
        n.security != null && h('span', { class: 'wl-detail', testid: `wifi-row-${i}-security`, text: String(n.security) }),
        n.rssi != null && h('span', { class: 'wl-detail', testid: `wifi-row-${i}-rssi`, text: `${n.rssi} dBm` }),
        n.mac != null && h('span', { class: 'wl-detail wl-mac', testid: `wifi-row-${i}-mac`, text: String(n.mac) }))),
    n.mark && h('span', { class: `wl-mark ${n.mark === 'blacklist' ? 'black' : 'white'}`, testid: `wifi-row-${i}-mark`, text: String(n.mark) }));
    const known = Array.isArray(list.knownNetworks) ? list.knownNetworks : null;
    // Only the parts the options call for (an option off gives `false`, left out).
    box.replaceChildren(...[
      !list.applied && h('p', { class: 'wl-note', text: 'Enabled is off: the Settings app\'s plain list, no option applied' }),
      list.pullToRefresh && h('p', { class: 'wl-pull', testid: 'wifi-pull', text: `↓ ${words.pullToRefresh}` }),
      h('div', { class: 'wl-group' },
        h('div', { class: 'wl-row wl-head' },
          h('span', { class: 'wl-name', text: words.wifi }),
          h('span', { class: `wl-toggle${wifiOn === false ? '' : ' on'}`, 'aria-label': wifiOn === false ? 'off' : 'on' }))),
      h('div', { class: 'wl-section', text: words.networks }),
      h('ul', { class: 'wl-group' },
        rows.length ? rows.map(row) : h('li', { class: 'wl-row hint', text: words.noNetworks })),
      list.weakHidden > 0 && h('p', { class: 'wl-foot', testid: 'wifi-weak-hidden', text: words.weakHidden(Number(list.weakHidden)) }),
      known && h('div', { class: 'wl-section', text: words.knownNetworks }),
      known && h('ul', { class: 'wl-group', testid: 'wifi-known' },
        known.length ? known.map((k) => h('li', { class: 'wl-row' }, h('span', { class: 'wl-name', text: String(k) })))
          : h('li', { class: 'wl-row hint', text: words.noNetworks })),
    ].filter(Boolean));
  }

  function renderService(st) {
    const svc = st.service && typeof st.service === 'object' ? st.service : {};
    const d = svc.device && typeof svc.device === 'object' ? svc.device : {};
    renderBanner(svc.banner);
    renderAlert(svc.alert);
    renderServiceDevice(d, st.device?.pairedBluetoothDevices);
    renderLock(svc.lockScreen);
    renderWifiList(svc.wifiList, d.wifiOn);

    const wifi = (Array.isArray(st.log) ? st.log : []).filter((e) => e && e.kind === 'wifi');
    const key = JSON.stringify(wifi.map((e) => e.seq));
    if (key !== wifiKey) {
      wifiKey = key;
      const ul = $('wifi-requests');
      ul.replaceChildren(...wifi.slice().reverse().map((e) =>
        h('li', null, h('time', { text: fmtTime(e.time) }), ' ', h('span', { text: e.text ?? '' }))));
      if (!wifi.length) ul.append(h('li', { class: 'hint', text: 'None yet.' }));
    }
  }

  // ---- 5. live panels

  let logKey = null;

  function renderLive(st) {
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

  function fmtTime(t) {
    const n = Number(t);
    if (!Number.isFinite(n)) return '';
    const d = new Date(n * 1000);
    const p = (x, w = 2) => String(x).padStart(w, '0');
    return `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
  }

  // ---------------------------------------------------------------- start

  function start() {
    $('error-dismiss').addEventListener('click', hideError);
    pressable($('cc-tile'), () => send({ type: 'ccTap' }), () => send({ type: 'ccPress' }));
    pressable($('fs-switch'), () => send({ type: 'switchTap' }), () => send({ type: 'switchAlt' }));
    $('activator-fire').addEventListener('click', () => send({ type: 'activatorFire' }));
    $('fs-glyph').addEventListener('error', (e) => { e.target.hidden = true; });
    $('fs-glyph').addEventListener('load', (e) => { e.target.hidden = false; });
    $('join-form').addEventListener('submit', (e) => {
      e.preventDefault();
      // Cleared once joined, unless the next name is already being typed.
      const name = $('join-ssid').value;
      const action = { type: 'serviceJoin', name, security: $('join-security').value };
      const rssi = $('join-rssi').value.trim();
      if (rssi !== '') action.rssi = Number(rssi);
      send(action).then((ok) => {
        if (ok && $('join-ssid').value === name) $('join-ssid').value = '';
      });
    });
    $('svc-leave').addEventListener('click', () => send({ type: 'serviceLeave' }));
    $('svc-wifi-list').addEventListener('click', () => send({ type: 'serviceWifiList' }));
    $('svc-lock').addEventListener('click', () => send({ type: 'serviceLock' }));
    $('svc-bt-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const name = $('svc-bt-name').value;
      send({ type: 'serviceBluetoothConnect', name }).then((ok) => {
        if (ok && $('svc-bt-name').value === name) $('svc-bt-name').value = '';
      });
    });
    $('service-alert-ok').addEventListener('click', () => { $('service-alert').hidden = true; });
    $('phone').addEventListener('pointerdown', pressPhone, true);
    for (const type of ['pointerup', 'pointercancel']) window.addEventListener(type, releasePhone, true);
    window.addEventListener('blur', releasePhone);
    bindDeviceControls();
    window.addEventListener('resize', fitPhone);
    refresh();
    connect();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
