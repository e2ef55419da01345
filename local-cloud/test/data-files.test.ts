// The data folder: secrets that would open everything are refused, and data in
// memory reaches disk however the process ends.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { makeDataDir, startTestCloud, type TestCloud } from './support/cloud.ts';

const crashOnSignal = fileURLToPath(new URL('./support/crash-on-sigusr2.ts', import.meta.url));

test('a first start makes long owner-only secrets; a secret file that is empty or short stops the start', async () => {
  const dataDir = makeDataDir();
  const cloud = await startTestCloud({ dataDir });
  await cloud.stop();
  for (const name of ['token-secret', 'admin-token']) {
    const file = path.join(dataDir, name);
    assert.ok(fs.readFileSync(file, 'utf8').trim().length >= 32, name);
    assert.equal(fs.statSync(file).mode & 0o077, 0, name);
  }
  assert.deepEqual(fs.readdirSync(dataDir).filter((name) => name.endsWith('.tmp')), [], 'no temporary file is left');

  for (const [name, content] of [
    ['token-secret', ''],
    ['admin-token', '\n'],
    ['admin-token', 'x'.repeat(31)],
  ]) {
    const broken = makeDataDir();
    fs.cpSync(dataDir, broken, { recursive: true });
    fs.writeFileSync(path.join(broken, name), content);
    await assert.rejects(startTestCloud({ dataDir: broken }), new RegExp(`could not start: .*${name}.* less than the 32`), name);
  }
});

/** Makes a change that reaches memory at once and disk only after the write-behind delay: a mailed link. */
async function mailLink(cloud: TestCloud, email: string): Promise<void> {
  const response = await fetch(`${cloud.url}/identitytoolkit.googleapis.com/v1/accounts:sendOobCode?key=demo-api-key`, {
    method: 'POST',
    body: JSON.stringify({ requestType: 'EMAIL_SIGNIN', email, continueUrl: 'http://127.0.0.1:4173/', canHandleCodeInApp: true }),
  });
  assert.equal(response.status, 200);
}

function mailedTo(dataDir: string): string[] {
  return JSON.parse(fs.readFileSync(path.join(dataDir, 'mailbox.json'), 'utf8')).map((m: { email: string }) => m.email);
}

test('data just changed is on disk after a hang-up, an interrupt or an unexpected error', async () => {
  const endings: Array<[string, NodeJS.Signals, string[], number]> = [
    ['hang-up', 'SIGHUP', [], 0],
    ['interrupt', 'SIGINT', [], 0],
    ['unexpected error', 'SIGUSR2', ['--import', crashOnSignal], 1],
  ];
  for (const [name, signal, nodeArgs, exitCode] of endings) {
    const cloud = await startTestCloud({ nodeArgs });
    await mailLink(cloud, `${signal.toLowerCase()}@tavrel.test`);
    const ended = await cloud.stop(signal);
    assert.deepEqual(ended, { code: exitCode, signal: null }, `${name}: ${cloud.output()}`);
    assert.deepEqual(mailedTo(cloud.dataDir), [`${signal.toLowerCase()}@tavrel.test`], name);
  }
});

test('a data file that cannot be written is reported, and the exit status says so', async () => {
  const cloud = await startTestCloud();
  // A folder where the file should be: renaming over it fails, even for root.
  const mailbox = path.join(cloud.dataDir, 'mailbox.json');
  fs.rmSync(mailbox, { force: true });
  fs.mkdirSync(path.join(mailbox, 'in-the-way'), { recursive: true });

  await mailLink(cloud, 'student@tavrel.test');
  const deadline = Date.now() + 5000;
  while (!/could not write .*mailbox\.json/.test(cloud.output()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 25));
  assert.match(cloud.output(), /could not write .*mailbox\.json.*trying again/);
  assert.equal((await fetch(`${cloud.url}/mailbox.json`)).status, 200, 'the server keeps serving');

  const ended = await cloud.stop();
  assert.deepEqual(ended, { code: 1, signal: null });
  assert.match(cloud.output(), /stopped, but could not write the data: .*mailbox\.json/);
  assert.deepEqual(fs.readdirSync(cloud.dataDir).filter((name) => name.endsWith('.tmp')), [], 'no temporary file is left');
});
