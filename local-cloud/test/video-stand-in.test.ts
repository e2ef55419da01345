// The video stand-in: its player page in a real browser (the picture moves,
// the clock runs, posted commands change the sound state it shows) and its
// media files served whole and by range.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium, type BrowserContext } from 'playwright-core';
import { startTestCloud, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
let browser: BrowserContext;
let profileDir: string;

before(async () => {
  cloud = await startTestCloud();
  profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'local-cloud-video-'));
  browser = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
});

after(async () => {
  await browser?.close();
  await cloud?.stop();
  if (profileDir) fs.rmSync(profileDir, { recursive: true, force: true });
});

test('the player page shows a moving picture with the id and a clock, and follows posted commands', async () => {
  const page = await browser.newPage();
  const problems: string[] = [];
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(`${cloud.url}/embed/demo%3Cb%3Eid?autoplay=1&enablejsapi=1`);
  assert.equal(await page.getByTestId('video-id').innerText(), 'demo<b>id', 'the id is shown as text');
  const clock = () => page.evaluate(() => document.querySelector('[data-testid="clock"]')!.textContent);
  const clockPasses = (shown: string | null) =>
    page.waitForFunction((was) => document.querySelector('[data-testid="clock"]')!.textContent !== was, shown, { timeout: 10000 });
  // The picture alone, without the bars over it (the clock in them moves too).
  const picture = () => page.getByTestId('picture').screenshot();
  await page.evaluate(() => document.querySelectorAll<HTMLElement>('.bar').forEach((bar) => (bar.style.visibility = 'hidden')));
  await clockPasses('0:00');
  const first = await picture();
  await clockPasses(await clock());
  assert.notDeepEqual(await picture(), first, 'the picture moves');

  const state = () => page.evaluate(() => [document.body.dataset.muted, document.body.dataset.volume, document.querySelector('[data-testid="sound"]')!.textContent]);
  assert.deepEqual(await state(), ['false', '100', 'Sound on · volume 100']);
  // What the classroom posts, in order, with junk between that must change nothing.
  const messages = [
    '{"event":"command","func":"mute","args":""}',
    'not json',
    '{"event":"command","func":"seekTo","args":[5]}',
    '{"event":"command","func":"setVolume","args":["loud"]}',
    '{"event":"command","func":"setVolume","args":[30]}',
  ];
  await page.evaluate((list) => list.forEach((m) => window.postMessage(m, '*')), messages);
  await page.waitForFunction(() => document.body.dataset.volume === '30');
  assert.deepEqual(await state(), ['true', '30', 'Muted · volume 30']);
  await page.evaluate(() => window.postMessage('{"event":"command","func":"unMute","args":""}', '*'));
  await page.waitForFunction(() => document.body.dataset.muted === 'false');
  assert.deepEqual(problems, [], 'no script error and nothing refused by the page policy');
  await page.close();
});

test('media files are served whole and by range, and nothing else is', async () => {
  const file = fs.readFileSync(new URL('../media/demo-step.webm', import.meta.url));
  assert.ok(file.length < 400 * 1024, `the demo video stays small (${file.length} bytes)`);
  const url = `${cloud.url}/media/demo-step.webm`;

  const whole = await fetch(url);
  assert.equal(whole.status, 200);
  assert.equal(whole.headers.get('content-type'), 'video/webm');
  assert.equal(whole.headers.get('accept-ranges'), 'bytes');
  assert.ok(Buffer.from(await whole.arrayBuffer()).equals(file));

  const cases: Array<[string, number, string | null, Buffer | null]> = [
    ['bytes=0-99', 206, `bytes 0-99/${file.length}`, file.subarray(0, 100)],
    ['bytes=100-', 206, `bytes 100-${file.length - 1}/${file.length}`, file.subarray(100)],
    ['bytes=-10', 206, `bytes ${file.length - 10}-${file.length - 1}/${file.length}`, file.subarray(file.length - 10)],
    [`bytes=${file.length}-`, 416, `bytes */${file.length}`, null],
    ['bytes=5-2', 416, `bytes */${file.length}`, null],
    ['lines=1-2', 416, `bytes */${file.length}`, null],
  ];
  for (const [range, status, contentRange, body] of cases) {
    const answer = await fetch(url, { headers: { Range: range } });
    assert.equal(answer.status, status, range);
    assert.equal(answer.headers.get('content-range'), contentRange, range);
    const bytes = Buffer.from(await answer.arrayBuffer());
    if (body) assert.ok(bytes.equals(body), range);
  }

  for (const missing of ['/media/nothing.webm', '/media/..%2Fpackage.json', '/media/%2E%2E/src/main.ts', '/media/demo-step.txt']) {
    assert.equal((await fetch(`${cloud.url}${missing}`)).status, 404, missing);
  }
});
