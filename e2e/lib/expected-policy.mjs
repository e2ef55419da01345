// The policy the host must send with the current page build, computed
// independently of the host from page/dist.
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";

import { repoRoot } from "./desktop.mjs";

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? walk(full) : [full];
  });
}

export function expectedPolicy(dist = join(repoRoot, "page", "dist")) {
  const scripts = walk(dist)
    .map((full) => ({ full, key: "/" + relative(dist, full).split(sep).join("/") }))
    .filter(({ key }) => key.endsWith(".js"))
    .sort((a, b) => (a.key < b.key ? -1 : 1))
    .map(({ full }) => `'sha256-${createHash("sha256").update(readFileSync(full)).digest("base64")}'`);
  let connectExtra = "";
  let videoExtra = "";
  const infoPath = join(dist, "tvr-build.json");
  if (existsSync(infoPath)) {
    const info = JSON.parse(readFileSync(infoPath, "utf8"));
    if (info.mode === "local") {
      connectExtra = ` ${info.cloudOrigin} ${info.cloudOrigin.replace(/^http/, "ws")}`;
      videoExtra = ` ${info.cloudOrigin}`; // the local cloud's video stand-in
    }
  }
  return [
    "default-src 'self'",
    `frame-src https://www.youtube.com${videoExtra}`,
    `script-src 'self' 'unsafe-inline' https://www.youtube.com https://s.ytimg.com https://*.firebaseio.com ${scripts.join(" ")}`,
    `connect-src 'self' https: wss:${connectExtra}`,
    "font-src https://fonts.gstatic.com",
    "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com",
    "img-src 'self' data: https: blob:",
    `media-src blob: 'self' https://*.googlevideo.com https://*.youtube.com${videoExtra}`,
    "form-action 'none'",
  ].join("; ");
}
