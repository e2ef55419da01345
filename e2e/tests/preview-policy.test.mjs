// The page's preview server, where the browser tests run the built page, sends
// the content-security policy the desktop host sends, so those tests meet the
// app's rules. The two are written separately; this keeps them from drifting.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { DesktopEnvironment, freePort, repoRoot } from "../lib/desktop.mjs";

const pageDir = join(repoRoot, "page");

async function startPreview(port) {
  const child = spawn(process.execPath, ["node_modules/vite/bin/vite.js", "preview", "--host", "127.0.0.1", "--port", String(port), "--strictPort"], {
    cwd: pageDir,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`vite preview did not start:\n${output}`)), 60000);
    const onData = (chunk) => {
      output += String(chunk).replace(/\x1b\[[0-9;]*m/g, "");
      if (output.includes(`127.0.0.1:${port}`)) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`vite preview exited with ${code}:\n${output}`));
    });
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    stop() {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}

// The host adds a hash of every script of the build to script-src; with hashes
// present a browser ignores 'unsafe-inline', so neither changes the rule.
function withoutScriptHashes(policy) {
  return policy
    .split("; ")
    .map((directive) =>
      directive.startsWith("script-src ")
        ? directive.split(" ").filter((source) => !/^'(sha256-.*|unsafe-inline)'$/.test(source)).join(" ")
        : directive)
    .join("; ");
}

let env, preview;
before(async () => {
  env = new DesktopEnvironment();
  preview = await startPreview(await freePort());
});
after(async () => {
  preview?.stop();
  await env?.stop();
});

test("the preview server sends the desktop host's policy, less the script hashes", async () => {
  const app = await env.launchApp();
  await app.waitFor("return document.readyState === 'complete'");
  const hostPolicy = await app.executeAsync(`
    const done = arguments[0];
    fetch("/").then((answer) => done(answer.headers.get("content-security-policy")), (e) => done(String(e)));`);
  assert.match(hostPolicy, /'sha256-/);

  const previewPolicy = (await fetch(`${preview.origin}/`)).headers.get("content-security-policy");
  assert.equal(previewPolicy, withoutScriptHashes(hostPolicy));
});
