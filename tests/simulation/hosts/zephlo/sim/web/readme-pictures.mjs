// The README's pictures are the look test's own: `scripts/update-screenshots.sh` runs the look
// test with ZEPHLO_UPDATE_SCREENSHOTS=1, which copies its shots into docs/screenshots/ and writes
// docs/screenshots/page-sources.sha256, the digest of the page's files they were taken from.
// Without it, the look test fails when the page's files are not those of the pictures (their
// content is hashed, not their times, which a clone or a checkout sets anew on every machine), or
// when a fresh shot shows something else than the README's picture of it.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';

const here = path.dirname(new URL(import.meta.url).pathname);
const repo = path.resolve(here, '../../../../../..');
export const readmePictures = path.join(repo, 'docs/screenshots');
const pageSources = path.join(repo, 'simulation/hosts/zephlo/sim/web');
const digestFile = path.join(readmePictures, 'page-sources.sha256');
export const updating = process.env.ZEPHLO_UPDATE_SCREENSHOTS === '1';

// The digest of every file of the page, by name and content, in name order.
export function pageDigest() {
  const h = createHash('sha256');
  for (const name of readdirSync(pageSources).sort()) {
    h.update(`${name}\0`);
    h.update(readFileSync(path.join(pageSources, name)));
    h.update('\0');
  }
  return h.digest('hex');
}

export function recordDigest() {
  mkdirSync(readmePictures, { recursive: true });
  writeFileSync(digestFile, `${pageDigest()}\n`);
}

export function assertPicturesOfThesePageSources() {
  const recorded = existsSync(digestFile) ? readFileSync(digestFile, 'utf8').trim() : '(none)';
  assert.equal(recorded, pageDigest(),
    'the page changed since the README\'s pictures were taken: run scripts/update-screenshots.sh');
}

// How much two shots may differ and still show the same: the live log's times and the status
// bar's clock change from run to run, a few hundred pixels of a full page.
const kChannelSlack = 24;
const kPixelShare = 0.02;

// Compares a fresh shot with the README's picture of it (decoded in `scratch`, a page made by
// pngDecoder in harness.mjs), or, while updating, puts the shot in its place.
export async function matchReadmePicture(scratch, shotPath, pictureName) {
  const picture = path.join(readmePictures, pictureName);
  if (updating) {
    mkdirSync(readmePictures, { recursive: true });
    copyFileSync(shotPath, picture);
    return;
  }
  assert.ok(existsSync(picture), `${pictureName} is missing: run scripts/update-screenshots.sh`);
  const [a, b] = [readFileSync(shotPath), readFileSync(picture)].map((x) => x.toString('base64'));
  const { differing, total, sameSize } = await scratch.evaluate(async ([pa, pb, slack]) => {
    const [x, y] = [await window.decodePng(pa), await window.decodePng(pb)];
    if (x.width !== y.width || x.height !== y.height) return { sameSize: false, differing: 0, total: 0 };
    let n = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      if (Math.abs(x.data[i] - y.data[i]) > slack || Math.abs(x.data[i + 1] - y.data[i + 1]) > slack ||
          Math.abs(x.data[i + 2] - y.data[i + 2]) > slack) n++;
    }
    return { sameSize: true, differing: n, total: x.width * x.height };
  }, [a, b, kChannelSlack]);
  assert.ok(sameSize, `${pictureName}: not the size of the fresh shot: run scripts/update-screenshots.sh`);
  assert.ok(differing <= total * kPixelShare,
    `${pictureName}: ${differing} of ${total} pixels differ from the fresh shot: run scripts/update-screenshots.sh`);
}
