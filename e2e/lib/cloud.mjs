// Starts local-cloud on the loopback port the local page build is made for,
// with fresh demo material in a private data folder, and stops it.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { repoRoot } from "./desktop.mjs";

export const CLOUD_PORT = 9500;
export const CLOUD_ORIGIN = `http://127.0.0.1:${CLOUD_PORT}`;

/**
 * `dataDir` serves an earlier cloud's data folder again (accounts and all, not
 * reseeded; the caller removes it); `delayMs` holds every answer that long
 * (TVR_CLOUD_DELAY_MS), as a network with that round trip would. The app's page
 * (app://localhost) and the preview server's may call it; a test page served
 * from anywhere else names its origin in `origins`. `port` serves elsewhere
 * than the page's port, behind the fault relay listening on `relayPort`
 * (e2e/lib/faults/).
 */
export async function startCloud({ dataDir, delayMs = 0, origins = [], port = CLOUD_PORT, relayPort } = {}) {
  const data = dataDir ?? mkdtempSync(join(tmpdir(), "tvr-e2e-cloud-"));
  const args = dataDir ? [] : ["--", "--reset"];
  const child = spawn("npm", ["--prefix", join(repoRoot, "local-cloud"), "start", "--silent", ...args], {
    env: { ...process.env, TVR_CLOUD_PORT: String(port), TVR_CLOUD_DATA: data, TVR_CLOUD_DELAY_MS: String(delayMs),
           TVR_CLOUD_ORIGINS: origins.join(","), TVR_CLOUD_RELAY_PORT: relayPort ? String(relayPort) : "" },
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`local-cloud did not start:\n${output}`)), 60000);
    const onData = (chunk) => {
      output += chunk;
      if (output.includes("local-cloud ready on")) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`local-cloud exited with ${code} before it was ready (is port ${port} taken?):\n${output}`));
    });
  });
  const origin = `http://127.0.0.1:${port}`;
  const adminToken = readFileSync(join(data, "admin-token"), "utf8").trim();
  return {
    origin,
    /** The data folder, where the instructor command finds the admin token. */
    dataDir: data,
    async mailbox() {
      return (await fetch(`${origin}/mailbox.json`)).json();
    },
    /** Calls the admin API (the instructor's desk); GET without a body. */
    async admin(route, body) {
      const response = await fetch(`${origin}${route}`, {
        method: body === undefined ? "GET" : "POST",
        headers: { Authorization: `Bearer ${adminToken}`, "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = await response.json();
      if (!response.ok) throw new Error(`admin ${route} failed: ${JSON.stringify(answer)}`);
      return answer;
    },
    async stop() {
      // The whole process group (npm, tsx, the server): politely, then for sure.
      const signal = (name) => {
        try {
          process.kill(-child.pid, name);
          return true;
        } catch {
          return false;
        }
      };
      signal("SIGTERM");
      for (let i = 0; i < 30 && signal(0); i++) await new Promise((r) => setTimeout(r, 100));
      signal("SIGKILL");
      if (!dataDir) rmSync(data, { recursive: true, force: true });
    },
  };
}
