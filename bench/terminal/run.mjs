#!/usr/bin/env node
// Terminal throughput benchmark, in the real desktop binary (the automation
// build, `make build-e2e`): 16 MiB of text through `cat` in the terminal
// panel, from the Enter key to the last line painted, beside xterm's own rate
// for the same bytes already in memory in the same page (fresh widget of the
// same size, writes of 1 MiB, each after the last was parsed). Also Ctrl-C
// during `yes`: the time until the prompt is back.
// Usage: node bench/terminal/run.mjs [--mib 16]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";

const i = process.argv.indexOf("--mib");
const mib = i > 0 ? Number(process.argv[i + 1]) : 16;
const LINE = (n) => `${String(n).padStart(8, "0")} the quick brown fox jumps over the lazy dog 0123456789 ABCDEF`;
const lines = [];
for (let n = 0, size = 0; size < mib * 1048576; n++) {
  lines.push(LINE(n));
  size += LINE(n).length + 1;
}
const dir = mkdtempSync(join(tmpdir(), "tvr-bench-terminal-"));
const file = join(dir, "text.txt");
writeFileSync(file, lines.join("\n") + "\n");
const bytes = lines.reduce((sum, line) => sum + line.length + 1, 0);

const SCREEN_TEXT = "[...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent).join('\\n')";
const ENTER = "\uE007";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const env = new DesktopEnvironment();
env.env.SHELL = "/bin/bash";
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  await app.navigate("app://localhost/__workbench/terminal");
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  await sleep(1000);
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");

  // Ends when the marker (spelled apart in the command line) is painted.
  const ARM = `
    window.__done = null; window.__t0 = null;
    const input = document.querySelector('.xterm-helper-textarea');
    input.addEventListener('keydown', () => { if (window.__t0 === null) window.__t0 = performance.now(); }, { capture: true, once: true });
    const observer = new MutationObserver(() => {
      if (!/^DONE-MARK/m.test(${SCREEN_TEXT})) return;
      observer.disconnect();
      requestAnimationFrame(() => { window.__done = performance.now() - window.__t0; });
    });
    observer.observe(document.querySelector('.xterm-rows'), { childList: true, subtree: true, characterData: true });`;
  await app.keys(`clear${ENTER}`);
  await sleep(500);
  await app.execute(ARM);
  await app.keys(`cat ${file}; echo DONE""-MARK${ENTER}`);
  const panelMs = await app.waitFor("return window.__done", { timeout: 600000, interval: 50 });

  // The same bytes as the shell sends them (line ends become CR LF).
  const floorMs = await app.executeAsync(
    `const [count, done] = arguments;
     const line = (n) => String(n).padStart(8, "0") + " the quick brown fox jumps over the lazy dog 0123456789 ABCDEF";
     const parts = []; for (let n = 0; n < count; n++) parts.push(line(n));
     window.__workbench.measureWrite(parts.join("\\r\\n") + "\\r\\n", 1048576).then(done, (e) => done(String(e)));`,
    [lines.length],
  );

  // Ctrl-C during a flood: from the key to the prompt painted again.
  await app.keys(`clear${ENTER}`);
  await app.keys(`yes${ENTER}`);
  await sleep(2000);
  await app.execute(`
    window.__prompt = null;
    const t0 = performance.now();
    const check = () => {
      const rows = [...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent.trimEnd()).filter(Boolean);
      if (/[$#]$/.test(rows[rows.length - 1] ?? '')) window.__prompt = performance.now() - t0;
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`);
  await app.keys("\uE009c\uE009");
  const interruptMs = await app.waitFor("return window.__prompt", { timeout: 30000, interval: 20 });

  const rate = (ms) => (bytes / 1048576 / (ms / 1000)).toFixed(1);
  console.log(`${(bytes / 1048576).toFixed(1)} MiB of text (${lines.length} lines)`);
  console.log(`panel, cat to last line painted:   ${panelMs.toFixed(0)} ms  (${rate(panelMs)} MiB/s)`);
  console.log(`xterm alone, same bytes in memory: ${Number(floorMs).toFixed(0)} ms  (${rate(floorMs)} MiB/s)`);
  console.log(`panel / floor rate:                ${(floorMs / panelMs).toFixed(2)}x  (goal >= 0.8x)`);
  console.log(`Ctrl-C during yes, prompt back in: ${interruptMs.toFixed(0)} ms  (goal <= 1000 ms)`);
} finally {
  await env.stop();
  rmSync(dir, { recursive: true, force: true });
}
