// Prints the size of every built asset in dist/, raw and Brotli-compressed
// (quality 11, as the host's embedder stores them), with totals.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../dist');

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) yield* files(full);
    else yield full;
  }
}

let rawTotal = 0;
let brotliTotal = 0;
const rows = [];
for (const file of files(dist)) {
  const relative = path.relative(dist, file);
  if (relative === 'tvr-build.json') continue; // read by the embedder, not embedded
  const bytes = readFileSync(file);
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  rawTotal += bytes.length;
  brotliTotal += brotli;
  rows.push([relative, bytes.length, brotli]);
}
rows.sort((a, b) => b[1] - a[1]);
const width = Math.max(...rows.map(([name]) => name.length), 5);
console.log(`${'asset'.padEnd(width)}  ${'raw'.padStart(9)}  ${'brotli'.padStart(9)}`);
for (const [name, raw, brotli] of rows) console.log(`${name.padEnd(width)}  ${String(raw).padStart(9)}  ${String(brotli).padStart(9)}`);
console.log(`${'total'.padEnd(width)}  ${String(rawTotal).padStart(9)}  ${String(brotliTotal).padStart(9)}`);
