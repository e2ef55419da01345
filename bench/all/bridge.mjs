// The bridge row: `invoke` round trips in the real web view of the automation
// build, a real command (is_process_running) beside the empty tvr_echo
// command as the floor. The page's clock is rounded to 1 ms, so 1000
// sequential calls of each are timed in blocks of 50, the two commands'
// blocks alternating so that both meet the same noise; the figure is the
// median block's time per call.
import { DesktopEnvironment } from "../../e2e/lib/desktop.mjs";
import { stopEnvironment } from "./launch.mjs";

const MEASURE = `
  const [blocks, size, done] = arguments;
  const bridge = window.__TVR_BRIDGE__;
  const calls = { tvr_echo: {}, is_process_running: { pid: 1 } };
  (async () => {
    for (let i = 0; i < 50; i++) for (const [c, a] of Object.entries(calls)) await bridge.invoke(c, a); // warm-up
    const perCall = { tvr_echo: [], is_process_running: [] };
    for (let b = 0; b < blocks; b++) {
      for (const [command, args] of Object.entries(calls)) {
        const start = performance.now();
        for (let i = 0; i < size; i++) await bridge.invoke(command, args);
        perCall[command].push((performance.now() - start) / size);
      }
    }
    const median = (v) => { v.sort((x, y) => x - y); return (v[(v.length - 1) >> 1] + v[v.length >> 1]) / 2; };
    done({ echo: median(perCall.tvr_echo), command: median(perCall.is_process_running) });
  })().catch((e) => done({ error: String(e) }));`;

export async function measureBridge({ display }) {
  const env = new DesktopEnvironment();
  env.env.DISPLAY = display;
  try {
    const app = await env.launchApp();
    await app.call("POST", "/timeouts", { script: 300000 });
    await app.waitFor("return document.readyState === 'complete'", { timeout: 60000 });
    const r = await app.executeAsync(MEASURE, [20, 50]);
    if (r.error) throw new Error(`bridge: ${r.error}`);
    return r;
  } finally {
    await stopEnvironment(env);
  }
}
