// Talking to the server: actions sent one after another, the state fetched when the live
// socket says it changed, and the badge that says whether the page is live. Every state that
// arrives goes to the one handler given to startConnection; `app` holds the last one.
import { $ } from './dom.js';
import { showError } from './error-bar.js';

const RETRY_MS = 1000;

// The page's only global, window.zephloSim: the last state, and the two ways to the server.
export const app = {
  state: null,
  send,
  refresh,
};

let handlers = { state: () => {}, blocked: () => {} };

let postQueue = Promise.resolve();
let postsInFlight = 0;
let getInFlight = false;
// Asked for (refresh()) while a fetch was in flight: one more follows it.
let getAgain = false;
// Every state carries the `seq` of the last change it shows, and every change the live socket
// tells of carries its own, so a change the page already shows (its own action's, told before
// or after the answer came) is not fetched again. `shownSeq` is the shown state's (null before
// this socket's first state); `toldSeq` the newest change told of that no state shown has
// reached yet (null: none).
let shownSeq = null;
let toldSeq = null;

// Whether `st` is older than the state shown.
const older = (st) => shownSeq !== null && st.seq < shownSeq;

function apply(st) {
  shownSeq = st.seq;
  if (toldSeq !== null && toldSeq <= shownSeq) toldSeq = null;
  handlers.state(st);
}

// Fetches what the live socket told of and the page does not show yet, unless a fetch or an
// action is on its way: its end comes back here, and an action's answer may bring it.
function fetchIfBehind() {
  if (postsInFlight > 0 || getInFlight) return;
  if (toldSeq !== null) refresh();
}

// A change the live socket told of.
function told(seq) {
  if (shownSeq !== null && seq <= shownSeq) return;
  toldSeq = toldSeq === null ? seq : Math.max(toldSeq, seq);
  fetchIfBehind();
}

// Sends one action; actions go out one after another, each after the previous answer.
export function send(action) {
  const job = postQueue.then(async () => {
    let res;
    let body;
    postsInFlight += 1;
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
        handlers.blocked();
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
    } finally {
      postsInFlight -= 1;
    }
    // A state fetched while this action was on its way may be newer than this answer: the
    // newer stays shown.
    if (!older(body)) apply(body);
    return body;
  }).finally(() => {
    // Answered, refused or failed: what was told of meanwhile and is still missing.
    fetchIfBehind();
  });
  postQueue = job.catch(() => null);
  return job;
}

// Fetches the state; coalesced: while one fetch is in flight, one more follows it.
export function refresh() {
  if (getInFlight) { getAgain = true; return; }
  getInFlight = true;
  let failed = false;
  fetch('/api/state', { cache: 'no-store' })
    .then((res) => {
      if (!res.ok) throw new Error(`GET /api/state: HTTP ${res.status}`);
      return res.json();
    })
    .then((st) => {
      // An action's answer that arrived meanwhile may be newer: the newer of the two is shown.
      if (!older(st)) apply(st);
    })
    .catch((err) => {
      failed = true;
      showError(err.message || String(err), 'connection');
    })
    .finally(() => {
      getInFlight = false;
      if (getAgain) {
        getAgain = false;
        refresh();
      } else if (!failed) {
        // A failed fetch is not tried again at once: the live socket's next change, or its
        // reconnection, brings the next one.
        fetchIfBehind();
      }
    });
}

// Live updates: one WebSocket a tab. Browsers keep WebSockets apart from the six connections
// they open to one host, so a tab's socket never takes a request's place, however many tabs
// are open. Each message {"type":"change","seq":N} (the first at once) fetches the state, unless
// the state shown already has that change.
let live = null;
function connect() {
  if (live) live.close();
  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/api/live`);
  live = socket;
  socket.addEventListener('open', () => {
    // Another server's sequence may have started anew: the state shown says nothing of it.
    shownSeq = null;
    toldSeq = null;
    socketOpen = true;
    showConn();
  });
  socket.addEventListener('message', (e) => {
    let msg = null;
    try { msg = JSON.parse(e.data); } catch { return; }
    if (!msg || msg.type !== 'change') return;
    if (Number.isFinite(msg.seq)) told(msg.seq);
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
export function showConn() {
  const el = $('conn');
  const root = app.state && app.state.live;
  const rootOk = !root || root.ok !== false;
  const state = !socketOpen ? 'reconnecting' : rootOk ? 'live' : 'not-live';
  el.textContent = state === 'live' ? 'live' : state === 'not-live' ? 'not live' : 'reconnecting…';
  el.title = state === 'not-live' && typeof root.reason === 'string' ? root.reason : '';
  el.dataset.state = state;
  el.classList.toggle('live', state === 'live');
}

// Fetches the first state and opens the live socket. `onState(st)` takes every state that
// arrives; `onBlocked()` is told of an action that what is presented on the phone refused.
export function startConnection({ onState, onBlocked }) {
  handlers = { state: onState, blocked: onBlocked };
  refresh();
  connect();
}
