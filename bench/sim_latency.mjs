// Click to repaint on the page of `zephlo sim`, against the server's own answer time for the
// same action. Debian's chromium, driven by playwright-core (tests/browser/node_modules), on
// loopback. Not a test: it prints figures and whether the goal (median click to repaint at most
// 5x the server's median answer) is met.
//
//   node bench/sim_latency.mjs [--zephlo build/bin/zephlo] [--clicks 200] [--json FILE]
//
// One click is the Control Center tile (a `ccTap` action): from the click event in the page to
// the first frame after the tile shows its new state (a requestAnimationFrame, then a task, so
// the frame has been produced); and, as a part of it, to the tile's new state in the page's DOM
// (the answer read and rendered, before any frame). Beside it, for the same actions:
//  - server: the time the server spent on the answer, as it reports it (Server-Timing), when it
//    does; otherwise nothing;
//  - fetch: request start to response end as the page's Resource Timing saw it;
//  - node: a POST of the same action from this process on one kept-alive connection;
//  - fresh: the same POST on a new connection each time (what the server takes, without what a
//    reused connection may add).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const { chromium } = require('playwright-core');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const zephlo = option('zephlo', process.env.ZEPHLO_BINARY || path.join(here, '../build/bin/zephlo'));
const clicks = Number(option('clicks', '200'));
const warmup = 20;
const jsonOut = option('json', null);

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (existsSync(p)) return p;
  throw new Error('chromium not found (set CHROMIUM)');
}

function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  if (!s.length) return NaN;
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return s[lo] + (s[hi] - s[lo]) * (at - lo);
}
const summary = (xs) => ({ n: xs.length, median: quantile(xs, 0.5), p95: quantile(xs, 0.95) });

async function startSim() {
  const root = mkdtempSync(path.join(tmpdir(), 'zephlo-bench-'));
  const sim = spawn(zephlo, ['--root', root, 'sim', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    sim.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) resolve(m[0]);
    });
    sim.on('exit', (code) => reject(new Error(`zephlo sim exited (${code})`)));
  });
  return { root, sim, url };
}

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

const { root, sim, url } = await startSim();
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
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
  const box = await page.locator('#cc-tile').boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  for (let i = 0; i < warmup + clicks; i += 1) {
    await page.mouse.click(x, y);
    // The page's policy allows no eval, so the wait is a function of the page, not a polled string.
    await page.evaluate((n) => new Promise((resolve) => {
      const check = () => { if (window.benchTimes.length >= n) resolve(); else window.benchWaiter = check; };
      check();
    }), i + 1);
  }
  const page_ = await page.evaluate((skip) => {
    const actions = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/action'));
    return {
      repaint: window.benchTimes.slice(skip).map((c) => c.repaint),
      dom: window.benchTimes.slice(skip).map((c) => c.dom),
      fetch: actions.slice(skip).map((e) => e.responseEnd - e.requestStart),
      server: actions.slice(skip).flatMap((e) => e.serverTiming.filter((t) => t.name === 'app').map((t) => t.duration)),
    };
  }, warmup);
  const tap = JSON.stringify({ type: 'ccTap' });
  const node = (await nodePosts(url, tap, warmup + clicks, true)).slice(warmup);
  const fresh = (await nodePosts(url, tap, warmup + clicks, false)).slice(warmup);
  result = {
    zephlo,
    clicks,
    repaint: summary(page_.repaint),
    dom: summary(page_.dom),
    fetch: summary(page_.fetch),
    server: summary(page_.server),
    node: summary(node),
    fresh: summary(fresh),
  };
} finally {
  await browser.close();
  const exited = new Promise((r) => sim.once('exit', r));
  sim.kill('SIGTERM');
  await exited;
  rmSync(root, { recursive: true, force: true });
}

const answer = Number.isFinite(result.server.median) ? result.server.median : result.fresh.median;
result.ratio = result.repaint.median / answer;
result.goal = 5;
result.met = result.ratio <= result.goal;
const f = (v) => (Number.isFinite(v) ? v.toFixed(2) : '—');
console.log(`zephlo sim click to repaint, ${clicks} clicks on the tile (ccTap), after ${warmup} warm-up clicks`);
console.log('| figure | median ms | p95 ms |');
console.log('|---|---|---|');
console.log(`| click to repaint (page) | ${f(result.repaint.median)} | ${f(result.repaint.p95)} |`);
console.log(`| click to the tile's new state in the page | ${f(result.dom.median)} | ${f(result.dom.p95)} |`);
console.log(`| server's answer (Server-Timing) | ${f(result.server.median)} | ${f(result.server.p95)} |`);
console.log(`| request start to response end (page) | ${f(result.fetch.median)} | ${f(result.fetch.p95)} |`);
console.log(`| POST from node, one kept-alive connection | ${f(result.node.median)} | ${f(result.node.p95)} |`);
console.log(`| POST from node, a new connection each | ${f(result.fresh.median)} | ${f(result.fresh.p95)} |`);
console.log(`ratio ${result.ratio.toFixed(2)}: click to repaint over the ${Number.isFinite(result.server.median) ? "server's own" : 'new-connection'} median (goal at most ${result.goal}): ${result.met ? 'met' : 'missed'}`);
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(result, null, 2));
