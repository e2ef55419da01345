// Compares two folders of screenshots: `node tests/screens/compare.mjs BEFORE AFTER [DIFFS]`
// (`TOLERANCE=n` lets each colour channel of a pixel differ by up to n, for
// anti-aliasing that varies from run to run; 0, exact, by default).
// Prints each image that differs (with its count of differing pixels), is missing
// on one side or changed size, and writes a diff image per difference into DIFFS
// (default AFTER/diff): the after image dimmed, differing pixels in red.
// Exits 1 when anything differs.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { PNG } from 'pngjs';

const [before, after, diffs = after && path.join(after, 'diff')] = process.argv.slice(2);
if (!before || !after) {
  console.error('usage: node tests/screens/compare.mjs BEFORE_DIR AFTER_DIR [DIFF_DIR]');
  process.exit(2);
}

const tolerance = Number(process.env.TOLERANCE ?? 0);
const pngs = (dir) => readdirSync(dir).filter((name) => name.endsWith('.png'));
const names = [...new Set([...pngs(before), ...pngs(after)])].sort();
let differing = 0;
for (const name of names) {
  const [a, b] = [path.join(before, name), path.join(after, name)];
  if (!existsSync(a) || !existsSync(b)) {
    console.log(`${name}: only in ${existsSync(a) ? 'before' : 'after'}`);
    differing++;
    continue;
  }
  const old = PNG.sync.read(readFileSync(a));
  const now = PNG.sync.read(readFileSync(b));
  if (old.width !== now.width || old.height !== now.height) {
    console.log(`${name}: size ${old.width}×${old.height} → ${now.width}×${now.height}`);
    differing++;
    continue;
  }
  const diff = new PNG({ width: now.width, height: now.height });
  let count = 0;
  for (let i = 0; i < now.data.length; i += 4) {
    let same = true;
    for (let channel = 0; channel < 4; channel++) {
      if (Math.abs(old.data[i + channel] - now.data[i + channel]) > tolerance) same = false;
    }
    if (same) {
      const grey = (now.data[i] + now.data[i + 1] + now.data[i + 2]) / 3;
      diff.data.set([grey / 3, grey / 3, grey / 3, 255], i);
    } else {
      count++;
      diff.data.set([255, 0, 0, 255], i);
    }
  }
  if (count === 0) continue;
  differing++;
  console.log(`${name}: ${count} pixels differ`);
  mkdirSync(diffs, { recursive: true });
  writeFileSync(path.join(diffs, name), PNG.sync.write(diff));
}
console.log(differing === 0 ? `${names.length} images, all equal` : `${differing} of ${names.length} images differ${differing ? ` (diff images in ${diffs})` : ''}`);
process.exit(differing === 0 ? 0 : 1);
