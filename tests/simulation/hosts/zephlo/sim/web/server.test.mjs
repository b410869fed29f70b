// The page server of `zephlo sim` under many clients and bad requests: tabs and reloads in
// Debian's chromium, and on raw loopback sockets the live streams held open, bodies past the
// limit in each transfer coding, a missing length, other media types, the headers every answer
// carries, framing by another site, and a second server on the same port. Times are reported,
// never asserted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { zephlo, startSim, launchBrowser, until } from './harness.mjs';

let simulator, url, port, host, browser;

before(async () => {
  simulator = await startSim();
  url = simulator.url;
  port = Number(new URL(url).port);
  host = `127.0.0.1:${port}`;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  simulator?.close();
});

// One exchange on a socket of its own: `head` (and `body`, or `chunks` written one after
// another) is sent and the first answer read: its status, headers and body. For a 101 the
// first WebSocket frame is read as the body. Writes after the server has answered and closed
// are dropped. The answer to a HEAD has no body, whatever its Content-Length says.
function exchange(head, { body = null, chunks = null, frame = false } = {}) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const socket = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0);
    let done = false;
    const finish = (answer) => {
      done = true;
      answer.ms = Number(process.hrtime.bigint() - started) / 1e6;
      socket.destroy();
      resolve(answer);
    };
    socket.on('error', () => {});
    socket.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const end = data.indexOf('\r\n\r\n');
      if (done || end < 0) return;
      const lines = data.subarray(0, end).toString('latin1').split('\r\n');
      const status = Number(lines[0].split(' ')[1]);
      const headers = {};
      for (const line of lines.slice(1)) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
      }
      const rest = data.subarray(end + 4);
      if (status === 101) {
        if (!frame) return finish({ status, headers, body: '' });
        if (rest.length >= 2 && rest.length >= 2 + (rest[1] & 0x7f)) {
          finish({ status, headers, body: rest.subarray(2, 2 + (rest[1] & 0x7f)).toString() });
        }
        return;
      }
      const length = head.startsWith('HEAD ') ? 0 : Number(headers['content-length'] ?? 0);
      if (rest.length >= length) finish({ status, headers, body: rest.subarray(0, length).toString() });
    });
    socket.on('close', () => { if (!done) reject(new Error(`no answer to ${head.split('\r\n')[0]}`)); });
    socket.write(head);
    if (body != null) socket.write(body);
    if (chunks) {
      (async () => {
        for (const chunk of chunks) {
          if (done || socket.destroyed) return;
          if (!socket.write(chunk)) await new Promise((r) => { socket.once('drain', r); socket.once('close', r); });
        }
      })();
    }
  });
}

const post = (headers, extra = '') =>
  `POST /api/action HTTP/1.1\r\nHost: ${host}\r\n${headers}${extra}\r\n`;
const upgrade = (extra = '') =>
  `GET /api/live HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
  `Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n${extra}\r\n`;

function getState() {
  return new Promise((resolve, reject) => {
    http.get(`${url}api/state`, { agent: false }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: text }));
    }).on('error', reject);
  });
}

// Waits for a page to show the device: the tile drawn from a state, the live socket open.
async function loaded(page) {
  await page.locator('#cc-tile[data-selected]').waitFor({ timeout: 60000 });
  await page.locator('#conn.live').waitFor({ timeout: 60000 });
}

test('40 event streams and 40 live sockets held open leave the state answering', async () => {
  const held = [];
  const firsts = [];
  for (let i = 0; i < 40; i += 1) {
    const s = net.connect(port, '127.0.0.1');
    held.push(s);
    firsts.push(new Promise((resolve) => {
      let seen = '';
      s.on('data', (d) => { seen += d; if (seen.includes('event: change')) resolve(); });
    }));
    s.write(`GET /api/events HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
  }
  for (let i = 0; i < 40; i += 1) {
    const s = net.connect(port, '127.0.0.1');
    held.push(s);
    firsts.push(new Promise((resolve) => {
      let seen = Buffer.alloc(0);
      s.on('data', (d) => { seen = Buffer.concat([seen, d]); if (seen.includes('"type":"change"')) resolve(); });
    }));
    s.write(upgrade());
  }
  try {
    await Promise.all(firsts);
    const started = Date.now();
    const answers = await Promise.all(Array.from({ length: 10 }, getState));
    console.log(`with 80 streams open, 10 GET /api/state at once answered in ${Date.now() - started} ms`);
    for (const a of answers) {
      assert.equal(a.status, 200);
      assert.equal(JSON.parse(a.body).screen.kind, 'home');
    }
  } finally {
    for (const s of held) s.destroy();
  }
});

test('bodies are held to 64 KiB in every coding, with a length and exactly JSON', async () => {
  const json = 'Content-Type: application/json\r\n';
  const piece = Buffer.alloc(64 * 1024, 0x20);
  const chunk = Buffer.concat([Buffer.from(`${piece.length.toString(16)}\r\n`), piece, Buffer.from('\r\n')]);
  const cases = [
    ['4 MiB chunked', post(json, 'Transfer-Encoding: chunked\r\n'), { chunks: [...Array(64).fill(chunk), Buffer.from('0\r\n\r\n')] }, 413],
    ['one chunk past the limit', post(json, 'Transfer-Encoding: chunked\r\n'), { body: `10001\r\n${' '.repeat(0x10001)}\r\n0\r\n\r\n` }, 413],
    ['10 GB Content-Length', post(json, 'Content-Length: 10000000000\r\n'), { chunks: Array(64).fill(piece) }, 413],
    ['no length', post(json), {}, 411],
    ['application/jsonp', post('Content-Type: application/jsonp\r\n', 'Content-Length: 15\r\n'), { body: '{"type":"open"}' }, 415],
    ['text/plain', post('Content-Type: text/plain\r\n', 'Content-Length: 15\r\n'), { body: '{"type":"open"}' }, 415],
    ['no type', post('', 'Content-Length: 15\r\n'), { body: '{"type":"open"}' }, 415],
    ['JSON with a UTF-8 charset', post('Content-Type: application/json; charset=utf-8\r\n', 'Content-Length: 17\r\n'), { body: '{"type":"ccTap"}\n' }, 200],
    ['chunked JSON within the limit', post(json, 'Transfer-Encoding: chunked\r\n'), { body: '10\r\n{"type":"ccTap"}\r\n0\r\n\r\n' }, 200],
  ];
  for (const [what, head, options, status] of cases) {
    const answer = await exchange(head, options);
    console.log(`${what}: ${answer.status} in ${answer.ms.toFixed(1)} ms`);
    assert.equal(answer.status, status, what);
    if (status !== 200) assert.equal(typeof JSON.parse(answer.body).error, 'string', what);
  }
  // What was refused changed nothing; the two taps that were taken left the tile as it was.
  assert.equal(JSON.parse((await getState()).body).tile.selected, true);
});

test('every answer forbids framing, sniffing and referrers; the API is never cached', async () => {
  const get = (path, extra = '') => `GET ${path} HTTP/1.1\r\nHost: ${host}\r\n${extra}\r\n`;
  const cases = [
    ['the page', get('/'), {}, 200],
    ['its script', get('/app.js'), {}, 200],
    ['its style', get('/page.css'), {}, 200],
    ['a device image', get('/device/Library/PreferenceBundles/ZephloSettings.bundle/icon.png'), {}, 200],
    ['no such file', get('/nothing-here'), {}, 404],
    ['a path out of the folder', get('/%2e%2e/%2e%2e/etc/passwd'), {}, 404],
    ['the state', get('/api/state'), {}, 200],
    ['HEAD of the state', `HEAD /api/state HTTP/1.1\r\nHost: ${host}\r\n\r\n`, {}, 200],
    ['an action', post('Content-Type: application/json\r\n', 'Content-Length: 15\r\n'), { body: '{"type":"open"}' }, 200],
    ['an action that cannot be done', post('Content-Type: application/json\r\n', 'Content-Length: 14\r\n'), { body: '{"type":"??"}\n' }, 400],
    ['a body that is not JSON', post('Content-Type: application/json\r\n', 'Content-Length: 3\r\n'), { body: '{{{' }, 400],
    ['the state by POST', `POST /api/state HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 0\r\n\r\n`, {}, 405],
    ['another Origin', get('/api/state', 'Origin: http://evil.example\r\n'), {}, 403],
    ['another Host', `GET /api/state HTTP/1.1\r\nHost: evil.example:${port}\r\n\r\n`, {}, 403],
    ['the live socket from another Origin', upgrade('Origin: http://evil.example\r\n'), {}, 403],
    ['the live socket without an upgrade', get('/api/live'), {}, 426],
    ['the live socket', upgrade(`Origin: http://${host}\r\n`), { frame: true }, 101],
    ['a body past the limit', post('Content-Type: application/json\r\n', 'Content-Length: 70000\r\n'), {}, 413],
    ['no length', post('Content-Type: application/json\r\n'), {}, 411],
    ['another type', post('Content-Type: application/jsonp\r\n', 'Content-Length: 2\r\n'), { body: '{}' }, 415],
    ['a header past 16 KiB', get('/api/state', `X-Filler: ${'x'.repeat(20000)}\r\n`), {}, 431],
    ['not HTTP', 'HELLO THERE\r\n\r\n', {}, 400],
  ];
  for (const [what, head, options, status] of cases) {
    const { status: got, headers, body } = await exchange(head, options);
    assert.equal(got, status, what);
    const csp = headers['content-security-policy'] ?? '';
    assert.match(csp, /frame-ancestors 'none'/, what);
    assert.match(csp, /default-src 'none'/, what);
    assert.equal(headers['x-frame-options'], 'DENY', what);
    assert.equal(headers['x-content-type-options'], 'nosniff', what);
    assert.equal(headers['referrer-policy'], 'no-referrer', what);
    assert.equal(headers['cross-origin-opener-policy'], 'same-origin', what);
    assert.equal(headers['cross-origin-resource-policy'], 'same-origin', what);
    assert.match(headers['permissions-policy'] ?? '', /camera=\(\)/, what);
    assert.match(csp, new RegExp(`connect-src 'self' ws://${host.replace(/\./g, '\\.')};`), what);
    if (/^[A-Z]+ \/api\//.test(head)) assert.equal(headers['cache-control'], 'no-store', what);
    if (status === 101) assert.equal(JSON.parse(body).type, 'change', what);
  }
  // The event stream's header, read from a stream left open.
  const events = await new Promise((resolve) => {
    http.get(`${url}api/events`, { agent: false }, (res) => { resolve(res); });
  });
  assert.equal(events.headers['content-type'], 'text/event-stream');
  assert.equal(events.headers['x-frame-options'], 'DENY');
  assert.equal(events.headers['cache-control'], 'no-store');
  events.destroy();
});

// With nosniff a browser takes a sheet or a module only when its type says what it is, and a
// module that fails to load takes every module importing it down: each one the page links, and
// each one those import, is there with its type.
test('every sheet and module of the page is served, with its type', async () => {
  const page = await (await fetch(url)).text();
  const links = [...page.matchAll(/<link rel="stylesheet" href="(\/[^"]+)"/g)].map((m) => m[1]);
  const scripts = [...page.matchAll(/<script type="module" src="(\/[^"]+)"/g)].map((m) => m[1]);
  assert.ok(links.length > 0 && scripts.length > 0, 'the page links its sheets and its module');
  for (const sheet of links) {
    const res = await fetch(new URL(sheet, url));
    assert.equal(res.status, 200, sheet);
    assert.equal(res.headers.get('content-type'), 'text/css; charset=utf-8', sheet);
  }
  const seen = new Set();
  const pending = [...scripts];
  while (pending.length) {
    const file = pending.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const res = await fetch(new URL(file, url));
    assert.equal(res.status, 200, file);
    assert.equal(res.headers.get('content-type'), 'text/javascript; charset=utf-8', file);
    const source = await res.text();
    for (const m of source.matchAll(/^import [^;]*? from '(\.\/[^']+)';$/gm)) pending.push(new URL(m[1], new URL(file, url)).pathname);
  }
  assert.ok(seen.size > scripts.length, 'the entry module imports the others');
});

test('10 tabs open at once all load, all follow a change by another process, and the last still clicks', async () => {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
  const violations = [];
  try {
    const pages = await Promise.all(Array.from({ length: 10 }, () => context.newPage()));
    for (const page of pages) {
      page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });
    }
    const started = Date.now();
    await Promise.all(pages.map((p) => p.goto(url)));
    await Promise.all(pages.map(loaded));
    console.log(`10 tabs loaded and live ${Date.now() - started} ms after they were opened`);
    const before = await pages[0].locator('#cc-tile').getAttribute('data-selected');
    const after = before === 'true' ? 'false' : 'true';
    simulator.run('cc', 'tap');
    const tapped = Date.now();
    await Promise.all(pages.map((p) => until(async () => (await p.locator('#cc-tile').getAttribute('data-selected')) === after, 'a tab following the tap')));
    console.log(`all 10 tabs showed the other process's tap ${Date.now() - tapped} ms after it`);
    const last = pages[pages.length - 1];
    await last.locator('#cc-tile').click();
    await Promise.all(pages.map((p) => until(async () => (await p.locator('#cc-tile').getAttribute('data-selected')) === before, 'a tab following the click in the last')));
    assert.deepEqual(violations, [], 'the page needs nothing its policy forbids');
  } finally {
    await context.close();
  }
});

test('50 reloads in a row each load', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(url);
    await loaded(page);
    const times = [];
    for (let i = 0; i < 50; i += 1) {
      const started = Date.now();
      await page.reload();
      await loaded(page);
      times.push(Date.now() - started);
    }
    times.sort((a, b) => a - b);
    console.log(`50 reloads: median ${times[25]} ms, slowest ${times[49]} ms`);
  } finally {
    await page.close();
  }
});

test('a page of another origin that frames the sim gets nothing, and clicks in it act on nothing', async () => {
  // The other site, on a port of its own: a page that frames the sim, and, as a control, one
  // that frames a page of its own (which loads, so a blocked frame is told apart from a slow one).
  const framer = http.createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    if (req.url === '/own') return res.end('<p id="own">its own page</p>');
    const src = req.url === '/control' ? '/own' : url;
    res.end(`<iframe id="f" src="${src}" width="1200" height="900"></iframe>`);
  });
  await new Promise((r) => framer.listen(0, '127.0.0.1', r));
  const other = `http://127.0.0.1:${framer.address().port}`;
  const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
  try {
    await page.goto(`${other}/control`);
    await until(async () => (await page.frame({ url: `${other}/own` })?.$('#own')) != null, 'the control frame');

    const before = JSON.parse((await getState()).body);
    const simAnswer = page.waitForResponse((r) => r.url() === url);
    await page.goto(`${other}/`);
    const answer = await simAnswer;
    const headers = answer.headers();
    assert.equal(headers['x-frame-options'], 'DENY');
    assert.match(headers['content-security-policy'], /frame-ancestors 'none'/);
    // The frame is left without the page: no document of the sim, no script of it run.
    await until(async () => {
      const frame = page.frames().find((f) => f !== page.mainFrame());
      return frame && frame.url() !== 'about:blank';
    }, 'the frame to settle');
    const frame = page.frames().find((f) => f !== page.mainFrame());
    assert.notEqual(frame.url(), url);
    assert.equal(await frame.$('#cc-tile').catch(() => null), null);
    for (const [x, y] of [[600, 450], [900, 200], [300, 700]]) await page.mouse.click(x, y);
    const after = JSON.parse((await getState()).body);
    assert.equal(after.tile.selected, before.tile.selected);
    assert.deepEqual(after.log, before.log);
  } finally {
    await page.close();
    framer.close();
  }
});

test('past its connection cap the server answers 503 and says why', async () => {
  const held = [];
  try {
    // Held by event streams, which have no deadline (a connection that sends nothing is cut
    // within seconds): each counts once its first event has come, so the 257th finds 256 open.
    for (let i = 0; i < 256; i += 1) {
      const s = net.connect(port, '127.0.0.1');
      s.on('error', () => {});
      held.push(s);
      await new Promise((r) => {
        let seen = '';
        s.on('data', (d) => { seen += d; if (seen.includes('event: change')) r(); });
        s.write(`GET /api/events HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
      });
    }
    const refused = await exchange(`GET /api/state HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
    assert.equal(refused.status, 503);
    assert.match(JSON.parse(refused.body).error, /too many connections/);
  } finally {
    for (const s of held) s.destroy();
  }
  // Once they are closed the server serves again.
  await until(async () => (await getState().catch(() => ({}))).status === 200, 'a state after the cap');
});

test('a second sim on a port in use exits 1 and names the port', async () => {
  const root = mkdtempSync(path.join(tmpdir(), 'zephlo-second-'));
  const second = spawn(zephlo, ['--root', root, 'sim', '--port', String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let err = '';
  second.stderr.on('data', (d) => { err += d; });
  const timer = setTimeout(() => second.kill('SIGTERM'), 60000);  // a hang bound only
  const code = await new Promise((r) => second.on('exit', (c) => r(c)));
  clearTimeout(timer);
  rmSync(root, { recursive: true, force: true });
  assert.equal(code, 1, err);
  assert.match(err, new RegExp(`127\\.0\\.0\\.1:${port}\\b`));
  // The first is still the one that answers (once it has seen the cap's sockets go).
  await until(async () => (await getState().catch(() => ({}))).status === 200, 'the first sim');
});
