import fs from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { escapeHtml } from './http-util.ts';

/**
 * An offline stand-in for the video service, for local builds: its embed page
 * `/embed/<id>` draws a picture with the video id and a running clock, both
 * moving on every 1.5 s, on the app's live dots' grid (every change of a
 * frame repaints the app's window, so the stand-in changes seldom and draws
 * no canvas: a smooth animation would be most of what an idle class costs,
 * which is the fixture's cost, not the app's),
 * follows the player commands a page posts to it (mute, unMute, setVolume)
 * and shows their state; `/media/<file>` serves the project's own small media
 * files for media-file step videos. Nothing here is secret or changes state.
 */

const mediaDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'media');
const MEDIA_TYPES: Record<string, string> = { '.webm': 'video/webm' };

/** The player page is framed by the app's page; its script comes from this server alone. */
const PLAYER_POLICY = "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'";

/** Answers a stand-in path; false when the path is not one of them. */
export function serveVideoStandIn(req: IncomingMessage, res: ServerResponse, pathname: string): boolean {
  if (req.method !== 'GET' && req.method !== 'HEAD') return false;
  if (pathname === '/embed-player.js') {
    send(res, req, 200, { 'Content-Type': 'text/javascript; charset=utf-8' }, PLAYER_SCRIPT);
    return true;
  }
  const embed = /^\/embed\/([^/]+)$/.exec(pathname);
  if (embed) {
    let id: string;
    try {
      id = decodeURIComponent(embed[1]);
    } catch {
      id = embed[1];
    }
    send(res, req, 200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': PLAYER_POLICY }, playerHtml(id));
    return true;
  }
  const media = /^\/media\/([A-Za-z0-9_-]+\.[a-z0-9]+)$/.exec(pathname);
  if (media) {
    serveMedia(req, res, media[1]);
    return true;
  }
  return false;
}

function send(res: ServerResponse, req: IncomingMessage, status: number, headers: Record<string, string>, body: string | Buffer): void {
  res.writeHead(status, { 'X-Content-Type-Options': 'nosniff', 'Content-Length': String(Buffer.byteLength(body)), ...headers });
  res.end(req.method === 'HEAD' ? undefined : body);
}

/** A media file, whole or one byte range of it (media elements seek with ranges). */
function serveMedia(req: IncomingMessage, res: ServerResponse, name: string): void {
  const type = MEDIA_TYPES[path.extname(name)];
  let data: Buffer | null = null;
  if (type) {
    try {
      data = fs.readFileSync(path.join(mediaDir, name));
    } catch {
      data = null;
    }
  }
  if (!type || !data) return send(res, req, 404, { 'Content-Type': 'text/plain; charset=utf-8' }, 'No such media file\n');
  const headers = { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-cache' };
  const range = req.headers.range;
  if (range === undefined) return send(res, req, 200, headers, data);
  const match = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
  let start = match && match[1] !== '' ? Number(match[1]) : NaN;
  let end = match && match[2] !== '' ? Number(match[2]) : data.length - 1;
  if (match && match[1] === '' && match[2] !== '') {
    // "bytes=-N": the last N bytes.
    start = Math.max(data.length - Number(match[2]), 0);
    end = data.length - 1;
  }
  end = Math.min(end, data.length - 1);
  if (!Number.isInteger(start) || start > end) {
    return send(res, req, 416, { ...headers, 'Content-Range': `bytes */${data.length}` }, '');
  }
  send(res, req, 206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${data.length}` }, data.subarray(start, end + 1));
}

function playerHtml(videoId: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Video ${escapeHtml(videoId)} · local stand-in</title>
<style>html,body{margin:0;height:100%;background:#05070d;overflow:hidden;font:600 14px system-ui,sans-serif;color:#e5e7eb}
#picture{position:absolute;inset:0}.ball{position:absolute;left:0;top:0;width:14vh;height:14vh;min-width:16px;min-height:16px;
border-radius:50%}.title{position:absolute;inset:0;display:flex;align-items:center;justify-content:center;
font:700 max(14px,11vh) system-ui,sans-serif;color:rgba(255,255,255,.9)}
.bar{position:absolute;left:0;right:0;display:flex;justify-content:space-between;gap:1em;padding:.6em .9em;
background:rgba(0,0,0,.55);white-space:nowrap;overflow:hidden}.top{top:0}.status{top:2.6em;background:rgba(0,0,0,.35)}.muted{color:#f87171}</style></head>
<body data-video-id="${escapeHtml(videoId)}" data-muted="false" data-volume="100">
<div id="picture" data-testid="picture"><div class="ball"></div><div class="ball"></div><div class="ball"></div><div class="ball"></div><div class="ball"></div>
<div class="title">${escapeHtml(videoId)}</div></div>
<div class="bar top"><span>Local video stand-in</span><span data-testid="video-id">${escapeHtml(videoId)}</span></div>
<div class="bar status"><span data-testid="clock">0:00</span><span data-testid="sound">Sound on · volume 100</span></div>
<script src="/embed-player.js"></script></body></html>`;
}

// The player's behaviour: the picture, the clock, and the posted commands.
// Messages are untrusted text: anything that is not a known command is ignored.
const PLAYER_SCRIPT = `'use strict';
(() => {
  const body = document.body;
  const picture = document.getElementById('picture');
  const balls = Array.from(picture.querySelectorAll('.ball'));
  const clock = document.querySelector('[data-testid="clock"]');
  const sound = document.querySelector('[data-testid="sound"]');
  const id = body.dataset.videoId;
  let hue = 0;
  for (const c of id) hue = (hue * 31 + c.charCodeAt(0)) % 360;
  const started = performance.now();
  let muted = false;
  let volume = 100;

  // The picture is elements moved by transforms, not a canvas: each drawing
  // on a canvas runs the engine's display link for some twenty frames (the
  // app's window process waking at the display's rate), while moving an
  // element costs one repaint.
  picture.style.background = 'linear-gradient(135deg, hsl(' + hue + ', 45%, 14%), hsl(' + ((hue + 60) % 360) + ', 45%, 8%))';
  balls.forEach((ball, i) => {
    ball.style.background = 'hsla(' + ((hue + i * 40) % 360) + ', 70%, 60%, 0.85)';
  });

  function showSound() {
    body.dataset.muted = String(muted);
    body.dataset.volume = String(volume);
    sound.textContent = (muted ? 'Muted' : 'Sound on') + ' · volume ' + volume;
    sound.classList.toggle('muted', muted);
  }

  function draw(now) {
    const seconds = (now - started) / 1000;
    const width = picture.clientWidth;
    const height = picture.clientHeight;
    const r = balls[0].offsetWidth / 2;
    balls.forEach((ball, i) => {
      const x = ((seconds * (40 + i * 17) + i * width / 5) % (width + 80)) - 40;
      const y = height / 2 + Math.sin(seconds * 1.5 + i) * height / 4;
      ball.style.transform = 'translate(' + Math.round(x - r) + 'px, ' + Math.round(y - r) + 'px)';
    });
    const whole = Math.floor(seconds);
    clock.textContent = Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
  }

  // One frame every 1.5 s, at whole multiples of 1.5 s of the wall clock
  // (Date.now()), the grid the app's live dots change on (every 0.75 s): the
  // app's window repaints for both close together rather than at unrelated
  // moments (still two repaints: the engine paints the framed page's change
  // in a rendering update of its own). The clock shows the whole seconds
  // played at each frame. A timer a little early or late still counts as the
  // frame it was set for.
  const FRAME_MS = 1500;
  function tick() {
    draw(performance.now());
    const now = Date.now();
    setTimeout(tick, (Math.round(now / FRAME_MS) + 1) * FRAME_MS - now);
  }

  window.addEventListener('message', (event) => {
    let command;
    try {
      command = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
    } catch {
      return;
    }
    if (!command || typeof command !== 'object' || command.event !== 'command') return;
    if (command.func === 'mute') muted = true;
    else if (command.func === 'unMute') muted = false;
    else if (command.func === 'setVolume' && Array.isArray(command.args) && Number.isFinite(command.args[0])) {
      volume = Math.min(100, Math.max(0, Math.round(command.args[0])));
    } else return;
    showSound();
  });

  showSound();
  tick();
  window.addEventListener('resize', () => draw(performance.now()));
})();
`;
