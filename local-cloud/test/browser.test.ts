import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { build } from 'esbuild';
import { chromium, type BrowserContext } from 'playwright-core';
import { admin, freePort, latestLink, startTestCloud, type TestCloud } from './support/cloud.ts';

const here = path.dirname(fileURLToPath(import.meta.url));

let cloud: TestCloud;
let pageServer: http.Server;
let pageOrigin: string;
let browser: BrowserContext;
let profileDir: string;

before(async () => {
  const bundle = await build({
    entryPoints: [path.join(here, 'browser', 'page.ts')],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    write: false,
    logLevel: 'error',
  });
  const script = bundle.outputFiles[0].text;
  // The page lives on "localhost", a different origin from the cloud's 127.0.0.1.
  const port = await freePort();
  pageOrigin = `http://localhost:${port}`;
  pageServer = http.createServer((req, res) => {
    if (req.url === '/page.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      return res.end(script);
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>page</title><script type="module" src="/page.js"></script>');
  });
  await new Promise<void>((resolve) => pageServer.listen(port, '127.0.0.1', resolve));
  cloud = await startTestCloud({ env: { TVR_PAGE_URL: `${pageOrigin}/` } });
  profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'local-cloud-chromium-'));
  browser = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--host-resolver-rules=MAP localhost 127.0.0.1',
    ],
  });
});

after(async () => {
  await browser?.close();
  await cloud?.stop();
  pageServer?.close();
  if (profileDir) fs.rmSync(profileDir, { recursive: true, force: true });
});

test('a page on another origin signs in through the mailbox and relay, and uses every service', async () => {
  const page = await browser.newPage();
  const requests: string[] = [];
  const sockets: string[] = [];
  page.on('request', (r) => requests.push(`${r.method()} ${r.url()}`));
  page.on('websocket', (ws) => sockets.push(ws.url()));
  const state = () => page.evaluate(() => (window as any).__state);
  const waitFor = async (test: (s: any) => boolean, what: string) => {
    const deadline = Date.now() + 20000;
    while (!test(await state())) {
      if (Date.now() > deadline) throw new Error(`page never got ${what}: ${JSON.stringify(await state())}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    return state();
  };

  await page.goto(`${pageOrigin}/?cloud=${cloud.port}`);
  await waitFor((s) => s?.loaded, 'loaded');
  await page.evaluate(() => (window as any).requestLink('student@tavrel.test'));

  // The person opens the mailed link; the relay sends the browser back to the page, which completes it.
  await page.goto(await latestLink(cloud, 'student@tavrel.test'));
  assert.ok(page.url().startsWith(`${pageOrigin}/?`), page.url());
  const signedIn = await waitFor((s) => s?.wrote || s?.error, 'signed in');
  assert.equal(signedIn.error, undefined);
  assert.equal(signedIn.email, 'student@tavrel.test');
  assert.deepEqual(signedIn.access, { enrolled: true, fullAccess: true, courseIds: [] });
  assert.deepEqual(signedIn.courses, ['git-hybrid', 'python-live', 'shell-classic', 'web-basics']);

  await admin(cloud, '/admin/live', { courseId: 'python-live', lessonIndex: 1, stepIndex: 0 });
  const live = await waitFor((s) => s?.session?.live === true, 'the live session');
  assert.equal(live.session.cursor, 'python-live.1.0.0');

  assert.ok(sockets.some((url) => url.startsWith(`ws://127.0.0.1:${cloud.port}/.ws?`)), sockets.join(', '));
  assert.ok(!requests.some((r) => r.includes('/.lp')), 'no long-polling');
  assert.ok(requests.some((r) => r.startsWith('POST') && r.includes('/identitytoolkit.googleapis.com/')));
});

test('a page on another loopback port reads neither the mailbox nor a sign-in answer, and spends no link', async () => {
  // A student's own development server, say: loopback, but not one of the page's origins.
  const devServer = http.createServer((_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>dev server</title>');
  });
  await new Promise<void>((resolve) => devServer.listen(0, '127.0.0.1', resolve));
  try {
    const devOrigin = `http://127.0.0.1:${(devServer.address() as AddressInfo).port}`;
    const api = `${cloud.url}/identitytoolkit.googleapis.com/v1/accounts`;
    const mailed = await fetch(`${api}:sendOobCode?key=demo-api-key`, {
      method: 'POST',
      body: JSON.stringify({
        requestType: 'EMAIL_SIGNIN',
        email: 'learner@tavrel.test',
        continueUrl: `${pageOrigin}/`,
        canHandleCodeInApp: true,
      }),
    });
    assert.equal(mailed.status, 200);
    const oobCode = new URL(await latestLink(cloud, 'learner@tavrel.test')).searchParams.get('oobCode')!;

    const page = await browser.newPage();
    await page.goto(`${devOrigin}/`);
    // Written out as text: the test runner's transform would name functions with a helper the page lacks.
    const tried: Record<string, string> = await page.evaluate(`(async () => {
      const attempt = (request) => request.then(
        async (response) => 'read ' + response.type + ': ' + (await response.text()),
        (error) => 'refused: ' + error,
      );
      const signIn = ${JSON.stringify(`${api}:signInWithEmailLink?key=demo-api-key`)};
      const body = ${JSON.stringify(JSON.stringify({ email: 'learner@tavrel.test', oobCode }))};
      return {
        mailbox: await attempt(fetch(${JSON.stringify(`${cloud.url}/mailbox.json`)})),
        signIn: await attempt(fetch(signIn, { method: 'POST', body })),
        blind: await attempt(fetch(signIn, { method: 'POST', body, mode: 'no-cors' })),
      };
    })()`);
    assert.match(tried.mailbox, /^refused: TypeError/);
    assert.match(tried.signIn, /^refused: TypeError/);
    assert.equal(tried.blind, 'read opaque: ', 'a blind post reads nothing');
    await page.close();

    // None of it spent the link: its owner still signs in with it.
    const owner = await fetch(`${api}:signInWithEmailLink?key=demo-api-key`, {
      method: 'POST',
      body: JSON.stringify({ email: 'learner@tavrel.test', oobCode }),
    });
    assert.equal(owner.status, 200, await owner.text());
  } finally {
    devServer.close();
  }
});
