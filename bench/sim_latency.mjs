// Click to repaint on the page of `zephlo sim`, against a bare page on the same origin doing the
// same action (the floor: what any page takes here), with the server's own answer time beside
// them. Debian's chromium, driven by playwright-core (tests/simulation/hosts/zephlo/sim/web/node_modules), on
// loopback. Not a test: it prints figures and whether the goal (median click to repaint at most
// 1.1x the bare page's median, the two measured in one run, their clicks taken in turn) is met.
//
//   node bench/sim_latency.mjs [--zephlo build/bin/zephlo] [--clicks 200] [--json FILE]
//
// One click is the Control Center tile (a `ccTap` action): from the click event in the page to
// the first frame after the tile shows its new state (a requestAnimationFrame, then a task, so
// the frame has been produced); and, as a part of it, to the tile's new state in the page's DOM
// (the answer read and rendered, before any frame). The floor is a bare page on the same origin
// and in the same browser (one button; a click POSTs the same action, and the answer's tile state
// goes into one attribute), timed the same way. The page and the floor are clicked in turn, one
// click each, the first of a pair alternating between them, so that whatever else loads the
// machine meanwhile weighs on both alike. Beside them, for the same actions:
//  - server: the time the server spent on the answer, as it reports it (Server-Timing), when it
//    does; otherwise nothing;
//  - fetch: request start to response end as the page's Resource Timing saw it;
//  - node: a POST of the same action from this process on one kept-alive connection;
//  - fresh: the same POST on a new connection each time (what the server takes, without what a
//    reused connection may add);
//  - the page's own share: click to request start, response end to the tile's new state, and
//    that state to the frame after it.
//
// Where the time goes, in Debian's chromium 156 headless: after a click (a real input event) the
// renderer holds back other tasks, the answer's among them, until it has drawn the next frame
// (its DeferRendererTasksAfterInput policy), and the new state then waits for the frame after
// that: about two frames at 60 Hz, the bare page's as much as the page's. With that policy off,
// about half a frame's wait is left besides the request.
//
// --json FILE writes every figure ({n, median, p95} in ms for each, the ratio to the floor, the
// goal, whether it is met, the ratio to the server's answer, and the browser's version and
// arguments). CHROMIUM_ARGS adds arguments to the browser's (e.g.
// --disable-features=DeferRendererTasksAfterInput, to see what that policy costs).
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { browserArgs as baseBrowserArgs, launchBrowser, startSim } from '../tests/simulation/hosts/zephlo/sim/web/harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const zephlo = option('zephlo', process.env.ZEPHLO_BINARY || path.join(here, '../build/bin/zephlo'));
const clicks = Number(option('clicks', '200'));
const warmup = 20;
const jsonOut = option('json', null);

function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  if (!s.length) return NaN;
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return s[lo] + (s[hi] - s[lo]) * (at - lo);
}
const summary = (xs) => ({ n: xs.length, median: quantile(xs, 0.5), p95: quantile(xs, 0.95) });

// POSTs `body` `count` times, on one kept-alive connection or a new one each; the times in ms.
async function nodePosts(url, body, count, keepAlive) {
  const agent = new http.Agent({ keepAlive, maxSockets: 1 });
  const u = new URL('/api/action', url);
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const t0 = process.hrtime.bigint();
    await new Promise((resolve, reject) => {
      const req = http.request(u, {
        method: 'POST', agent,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
      }, (res) => {
        res.on('data', () => {});
        res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`HTTP ${res.statusCode}`))));
      });
      req.on('error', reject);
      req.end(body);
    });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  agent.destroy();
  return times;
}

// The bare page of the floor: nothing but the request, the answer read as the page reads it
// (text, then JSON) and one attribute set from it. Served by the browser itself (a route) on the
// sim's origin, so that the request is the page's own, same-origin one.
const floorPage = `<!doctype html><meta charset="utf-8"><title>floor</title>
<button id="b" style="width:64px;height:64px">tile</button>
<script>
const b = document.getElementById('b');
window.benchTimes = [];
performance.setResourceTimingBufferSize(100000);
let click = null;
b.addEventListener('click', async () => {
  click = { t0: performance.now() };
  const res = await fetch('/api/action', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                           body: '{"type":"ccTap"}', cache: 'no-store' });
  const st = JSON.parse(await res.text());
  b.dataset.selected = String(st.tile.selected);
  const c = click;
  c.dom = performance.now() - c.t0;
  requestAnimationFrame(() => setTimeout(() => {
    c.repaint = performance.now() - c.t0;
    window.benchTimes.push(c);
    window.benchWaiter?.();
  }, 0));
});
</script>`;

// Where to click on a page: the centre of `selector`.
async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// A click's place in the frame decides much of its time: the renderer holds the answer back
// until the frame after the input has been drawn (below), so a click just before a frame is
// answered a frame sooner than one just after it. Each click waits first for a pause spread
// evenly over a frame and more, the same pauses in turn for the page and the floor (a fixed
// sequence, so that runs compare), and neither side's own waits set its clicks' place.
let seed = 1;
function pause() {
  seed = (seed * 48271) % 2147483647;
  const ms = (seed / 2147483647) * 20;
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Clicks at `at` once and waits until that click has been timed (its n-th time recorded). The
// page has drawn a frame first, so that what it had to show before (another client's change)
// is done, as it is on the bare page, which shows nothing of it.
async function clickOnce(page, at, n) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await pause();
  await page.mouse.click(at.x, at.y);
  // The page's policy allows no eval, so the wait is a function of the page, not a polled string.
  await page.evaluate((count) => new Promise((resolve) => {
    const check = () => { if (window.benchTimes.length >= count) resolve(); else window.benchWaiter = check; };
    check();
  }), n);
}

const sim = await startSim([], { binary: zephlo, prefix: 'zephlo-bench-' });
const { url } = sim;
const extraBrowserArgs = (process.env.CHROMIUM_ARGS || '').split(/\s+/).filter(Boolean);
const browserArgs = [...baseBrowserArgs, ...extraBrowserArgs];
const browser = await launchBrowser(extraBrowserArgs);
let result;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await page.goto(url);
  await page.locator('#cc-tile[data-selected]').waitFor();
  // Times each click on the tile to the tile's new state in the page, then to the first frame
  // after it.
  await page.evaluate(() => {
    const tile = document.querySelector('#cc-tile');
    window.benchTimes = [];
    let click = null;
    tile.addEventListener('click', () => { click = { t0: performance.now(), before: tile.dataset.selected }; }, true);
    new MutationObserver(() => {
      if (click == null || tile.dataset.selected === click.before) return;
      const c = click;
      click = null;
      c.dom = performance.now() - c.t0;
      requestAnimationFrame(() => setTimeout(() => {
        c.repaint = performance.now() - c.t0;
        window.benchTimes.push(c);
        window.benchWaiter?.();
      }, 0));
    }).observe(tile, { attributes: true, attributeFilter: ['data-selected'] });
    performance.setResourceTimingBufferSize(100000);
  });

  const bare = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  await bare.route(new URL('/bench-floor.html', url).href,
                   (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: floorPage }));
  await bare.goto(new URL('/bench-floor.html', url).href);

  // In turn, one click each, the first of a pair alternating. The floor's tap reaches the page
  // too (its live socket, then a fetch of the state): before the page's own click, its tile
  // shows the last answer, so that the change it times is its own click's.
  const tileAt = await centre(page, '#cc-tile');
  const floorAt = await centre(bare, '#b');
  let selected = await page.locator('#cc-tile').getAttribute('data-selected');
  const clickPage = async (n) => {
    await page.locator(`#cc-tile[data-selected="${selected}"]`).waitFor();
    await clickOnce(page, tileAt, n);
    selected = await page.locator('#cc-tile').getAttribute('data-selected');
  };
  const clickFloor = async (n) => {
    await clickOnce(bare, floorAt, n);
    selected = await bare.locator('#b').getAttribute('data-selected');
  };
  for (let i = 1; i <= warmup + clicks; i += 1) {
    if (i % 2) { await clickPage(i); await clickFloor(i); } else { await clickFloor(i); await clickPage(i); }
  }

  const page_ = await page.evaluate((skip) => {
    const actions = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/action'));
    const clicks = window.benchTimes.slice(skip);
    const fetches = actions.slice(skip);
    // Each click's own request (one action a click, in order).
    const pairs = clicks.map((c, i) => [c, fetches[i]]).filter(([, e]) => e);
    return {
      repaint: clicks.map((c) => c.repaint),
      dom: clicks.map((c) => c.dom),
      fetch: fetches.map((e) => e.responseEnd - e.requestStart),
      server: fetches.flatMap((e) => e.serverTiming.filter((t) => t.name === 'app').map((t) => t.duration)),
      beforeRequest: pairs.map(([c, e]) => e.startTime - c.t0),
      afterAnswer: pairs.map(([c, e]) => c.t0 + c.dom - e.responseEnd),
      toFrame: clicks.map((c) => c.repaint - c.dom),
    };
  }, warmup);
  const floor = await bare.evaluate((skip) => {
    const actions = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/action'));
    return {
      repaint: window.benchTimes.slice(skip).map((c) => c.repaint),
      dom: window.benchTimes.slice(skip).map((c) => c.dom),
      fetch: actions.slice(skip).map((e) => e.responseEnd - e.requestStart),
    };
  }, warmup);
  await page.close();
  await bare.close();

  const tap = JSON.stringify({ type: 'ccTap' });
  const node = (await nodePosts(url, tap, warmup + clicks, true)).slice(warmup);
  const fresh = (await nodePosts(url, tap, warmup + clicks, false)).slice(warmup);
  result = {
    zephlo,
    browser: browser.version(),
    browserArgs,
    clicks,
    repaint: summary(page_.repaint),
    dom: summary(page_.dom),
    fetch: summary(page_.fetch),
    server: summary(page_.server),
    beforeRequest: summary(page_.beforeRequest),
    afterAnswer: summary(page_.afterAnswer),
    toFrame: summary(page_.toFrame),
    node: summary(node),
    fresh: summary(fresh),
    floor: { repaint: summary(floor.repaint), dom: summary(floor.dom), fetch: summary(floor.fetch) },
  };
} finally {
  await browser.close();
  await sim.close();
}

// The goal: the page against the floor, measured in turn in this run.
result.against = 'floor';
result.ratio = result.repaint.median / result.floor.repaint.median;
result.goal = 1.1;
result.met = result.ratio <= result.goal;
// Beside it: the page against the server's answer (or, without Server-Timing, a new connection's).
const answer = Number.isFinite(result.server.median) ? result.server.median : result.fresh.median;
result.serverRatio = result.repaint.median / answer;
const f = (v) => (Number.isFinite(v) ? v.toFixed(2) : '—');
console.log(`zephlo sim click to repaint, ${clicks} clicks on the tile (ccTap) and ${clicks} on a bare page, in turn, after ${warmup} warm-up clicks each`);
console.log('| figure | median ms | p95 ms |');
console.log('|---|---|---|');
console.log(`| click to repaint (page) | ${f(result.repaint.median)} | ${f(result.repaint.p95)} |`);
console.log(`| floor: a bare page, click to repaint | ${f(result.floor.repaint.median)} | ${f(result.floor.repaint.p95)} |`);
console.log(`| server's answer (Server-Timing) | ${f(result.server.median)} | ${f(result.server.p95)} |`);
console.log(`| click to the tile's new state in the page | ${f(result.dom.median)} | ${f(result.dom.p95)} |`);
console.log(`| request start to response end (page) | ${f(result.fetch.median)} | ${f(result.fetch.p95)} |`);
console.log(`| click to request start (page) | ${f(result.beforeRequest.median)} | ${f(result.beforeRequest.p95)} |`);
console.log(`| response end to the tile's new state (page) | ${f(result.afterAnswer.median)} | ${f(result.afterAnswer.p95)} |`);
console.log(`| the tile's new state to the frame after it (page) | ${f(result.toFrame.median)} | ${f(result.toFrame.p95)} |`);
console.log(`| floor: a bare page, click to its attribute set | ${f(result.floor.dom.median)} | ${f(result.floor.dom.p95)} |`);
console.log(`| floor: a bare page, request start to response end | ${f(result.floor.fetch.median)} | ${f(result.floor.fetch.p95)} |`);
console.log(`| POST from node, one kept-alive connection | ${f(result.node.median)} | ${f(result.node.p95)} |`);
console.log(`| POST from node, a new connection each | ${f(result.fresh.median)} | ${f(result.fresh.p95)} |`);
console.log(`${result.browser}${process.env.CHROMIUM_ARGS ? ` with ${process.env.CHROMIUM_ARGS}` : ''}; the page's click to repaint is ${result.serverRatio.toFixed(2)}x the ${Number.isFinite(result.server.median) ? "server's own" : 'new-connection'} median answer`);
console.log(`ratio ${result.ratio.toFixed(2)}: the page's median click to repaint over the bare page's, clicked in turn (goal at most ${result.goal}): ${result.met ? 'met' : 'missed'}`);
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(result, null, 2));
