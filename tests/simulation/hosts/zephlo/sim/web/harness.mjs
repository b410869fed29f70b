// What every browser test file shares, and bench/sim_latency.mjs with them: a sim on a fresh
// device root, Debian's chromium, and a wait for a state of the page.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const zephlo = process.env.ZEPHLO_BINARY;
export const shots = path.join(path.dirname(new URL(import.meta.url).pathname), 'screenshots');

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (existsSync(p)) return p;
  throw new Error('chromium not found (set CHROMIUM)');
}

// Waits for a state of the page; the bound only keeps a page that never gets there from hanging
// the run, it is no measure of speed.
export async function until(check, what, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// A `zephlo sim` on a fresh root and a port of its own, with helpers for the files and commands
// of that root. `await close()` stops it and then removes the root. `binary` is the zephlo to
// run (ZEPHLO_BINARY unless given), `prefix` the start of the root's name.
export async function startSim(extraArgs = [], { binary = zephlo, prefix = 'zephlo-browser-' } = {}) {
  if (!binary) throw new Error('ZEPHLO_BINARY must name the zephlo binary');
  const root = mkdtempSync(path.join(tmpdir(), prefix));
  const sim = spawn(binary, ['--root', root, 'sim', '--port', '0', ...extraArgs], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    sim.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) resolve(m[0]);
    });
    sim.on('exit', (code) => reject(new Error(`zephlo sim exited (${code})`)));
  });
  const prefs = (name) => path.join(root, 'var/mobile/Library/Preferences', name);
  return {
    root,
    sim,
    url,
    prefs,
    readPlist: (name) => (existsSync(prefs(name)) ? readFileSync(prefs(name), 'utf8') : ''),
    run: (...args) => execFileSync(binary, ['--root', root, ...args], { encoding: 'utf8' }),
    // Waits for the sim to end before the root goes: a live sim would register its observers
    // again in a root being removed.
    async close() {
      if (sim.exitCode === null && sim.signalCode === null) {
        const ended = new Promise((resolve) => sim.once('exit', resolve));
        sim.kill('SIGTERM');
        await ended;
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Headless, with nothing of its own on the network.
export const browserArgs = ['--disable-gpu', '--disable-quic', '--no-first-run',
                            '--disable-background-networking', '--disable-component-update',
                            '--disable-sync'];

export function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: findChromium(), args: [...browserArgs, ...extraArgs] });
}

// A blank page of the browser made to decode PNGs: its window.decodePng(base64) gives the
// image's ImageData. The pixels stay in that page; only what is asked of them comes back.
export async function pngDecoder(browser) {
  const page = await browser.newPage();
  await page.evaluate(() => {
    window.decodePng = async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, c.width, c.height);
    };
  });
  return page;
}
