// Static figures: the page's entry chunk and largest lesson chunk (raw and
// Brotli at quality 11, as the host's embedder stores them), and the stripped
// desktop binary with its embedded assets.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

// Relative module imports of a built chunk: static ones and `import()` ones.
function imports(source) {
  const staticOnes = [...source.matchAll(/(?:^|[;\n}])\s*import\s*(?:[\w$*{}\s,]+from\s*)?["']\.\/([^"']+\.js)["']/g)].map(
    (m) => m[1],
  );
  const dynamicOnes = [...source.matchAll(/import\(\s*["']\.\/([^"']+\.js)["']\s*\)/g)].map((m) => m[1]);
  return { staticOnes, dynamicOnes };
}

export function pageWeight(dist) {
  const assets = join(dist, "assets");
  const read = (name) => readFileSync(join(assets, name));
  const entryName = /<script[^>]*src="\/assets\/([^"]+\.js)"/.exec(readFileSync(join(dist, "index.html"), "utf8"))?.[1];
  if (!entryName) throw new Error("the entry document names no script");
  // What the entry loads before anything is shown: it and its static imports.
  const closure = (name, seen = new Set()) => {
    if (seen.has(name)) return seen;
    seen.add(name);
    for (const next of imports(read(name).toString()).staticOnes) closure(next, seen);
    return seen;
  };
  const atStart = closure(entryName);
  const entryRaw = [...atStart].reduce((sum, name) => sum + read(name).length, 0);
  const entryBrotli = [...atStart].reduce((sum, name) => sum + brotli(read(name)), 0);
  // Lesson views and what they load beyond the start.
  const lessonViews = readdirSync(assets).filter((n) => /^(Classroom|SelfPaced)-.*\.js$/.test(n));
  const lessonChunks = new Set();
  for (const view of lessonViews) for (const name of closure(view)) if (!atStart.has(name)) lessonChunks.add(name);
  let largest = null;
  for (const name of lessonChunks) {
    const raw = read(name).length;
    if (!largest || raw > largest.raw) largest = { name, raw, brotli: brotli(read(name)) };
  }
  return { entry: { name: entryName, chunks: atStart.size, raw: entryRaw, brotli: entryBrotli }, largestLesson: largest };
}

export function strippedBinary(binary, work) {
  const out = join(work, "tavrel-student.stripped");
  execFileSync("strip", ["-o", out, binary]);
  return { raw: statSync(binary).size, stripped: statSync(out).size };
}
