#!/usr/bin/env node
// Bridge benchmark: `invoke` round trips measured inside the real web view of
// the desktop binary (the automation build, `make build-e2e`), sequential and
// 1000 at once, for a real command (is_process_running) beside the empty
// tvr_echo command as the floor. Timing is the page's performance.now(),
// which WebKitGTK rounds to 1 ms, so per-call figures of sequential calls are
// also given as the mean over a block of 1000.
// Usage: node bench/bridge/run.mjs
import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";

const MEASURE = `
  const [command, args, count, concurrent, done] = arguments;
  const bridge = window.__TVR_BRIDGE__;
  (async () => {
    for (let i = 0; i < 50; i++) await bridge.invoke(command, args);  // warm-up
    const latencies = [];
    const start = performance.now();
    if (concurrent) {
      await Promise.all(Array.from({ length: count }, () => {
        const t0 = performance.now();
        return bridge.invoke(command, args).then(() => latencies.push(performance.now() - t0));
      }));
    } else {
      for (let i = 0; i < count; i++) {
        const t0 = performance.now();
        await bridge.invoke(command, args);
        latencies.push(performance.now() - t0);
      }
    }
    const total = performance.now() - start;
    latencies.sort((a, b) => a - b);
    const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
    done({ total, median: at(0.5), p99: at(0.99) });
  })().catch((e) => done({ error: String(e) }));`;

const env = new DesktopEnvironment();
try {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  const commands = [
    ["tvr_echo", {}],
    ["is_process_running", { pid: 1 }],
  ];
  console.log("command              mode         calls  total ms  mean ms/call  median ms  p99 ms");
  for (const [command, args] of commands) {
    for (const concurrent of [false, true]) {
      const r = await app.executeAsync(MEASURE, [command, args, 1000, concurrent]);
      if (r.error) throw new Error(`${command}: ${r.error}`);
      console.log(
        `${command.padEnd(20)} ${(concurrent ? "concurrent" : "sequential").padEnd(12)} ${"1000".padStart(5)}` +
          `  ${r.total.toFixed(0).padStart(8)}  ${(r.total / 1000).toFixed(3).padStart(12)}` +
          `  ${r.median.toFixed(0).padStart(9)}  ${r.p99.toFixed(0).padStart(6)}`);
    }
  }
} finally {
  await env.stop();
}
