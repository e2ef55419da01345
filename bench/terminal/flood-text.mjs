// The text a terminal flood prints: numbered lines of plain ASCII, `mib` MiB in
// all, and a quarter of it for an untimed warm-up, written to a new folder.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const LINE = (n) => `${String(n).padStart(8, "0")} the quick brown fox jumps over the lazy dog 0123456789 ABCDEF`;

export function writeFloodText(mib, prefix) {
  const lines = [];
  let bytes = 0;
  for (let n = 0; bytes < mib * 1048576; n++) {
    lines.push(LINE(n));
    bytes += LINE(n).length + 1;
  }
  const dir = mkdtempSync(join(tmpdir(), prefix));
  const file = join(dir, "text.txt");
  writeFileSync(file, lines.join("\n") + "\n");
  const warmUp = join(dir, "warm-up.txt");
  const warmUpLines = Math.ceil(lines.length / 4);
  writeFileSync(warmUp, lines.slice(0, warmUpLines).join("\n") + "\n");
  return { dir, file, warmUp, bytes, lineCount: lines.length, warmUpLines };
}
