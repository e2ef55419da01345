// TVR_CLOUD_DELAY_MS: every answer, the WebSocket's frames included, comes no
// sooner than the delay after its request, in order, and the SDK works as usual.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { signInWithCustomToken } from 'firebase/auth';
import { onValue, ref, set } from 'firebase/database';
import { doc, getDoc } from 'firebase/firestore/lite';
import WebSocket from 'ws';
import { delayFromEnv } from '../src/latency.ts';
import { connectClient, customTokenFor, startTestCloud, type TestCloud } from './support/cloud.ts';

const DELAY_MS = 300;

test('the setting takes whole milliseconds and refuses anything else', () => {
  for (const [value, delay] of [[undefined, 0], ['', 0], ['0', 0], ['200', 200], [' 75 ', 75]] as const) {
    assert.equal(delayFromEnv(value), delay, `"${value}"`);
  }
  for (const value of ['abc', '-5', '1.5', '1e3', '60001', '200ms']) {
    assert.throws(() => delayFromEnv(value), /TVR_CLOUD_DELAY_MS must be whole milliseconds/, `"${value}"`);
  }
});

test('a bad setting stops the start with the reason', async () => {
  await assert.rejects(startTestCloud({ env: { TVR_CLOUD_DELAY_MS: 'soon' } }), /TVR_CLOUD_DELAY_MS must be whole milliseconds/);
});

describe(`with answers held ${DELAY_MS} ms`, () => {
  let cloud: TestCloud;
  before(async () => {
    cloud = await startTestCloud({ env: { TVR_CLOUD_DELAY_MS: String(DELAY_MS) } });
  });
  after(async () => {
    await cloud.stop();
  });

  test('HTTP answers come after the delay, one per request on a kept connection too', async () => {
    for (let i = 0; i < 2; i++) {
      const started = performance.now();
      const response = await fetch(`${cloud.url}/`);
      assert.equal(response.status, 200);
      assert.equal((await response.json()).service, 'local-cloud');
      assert.ok(performance.now() - started >= DELAY_MS, `answer ${i} came before the delay`);
    }
  });

  test('WebSocket: the handshake and each answer come after the delay, frames in order', async () => {
    const started = performance.now();
    const ws = new WebSocket(`ws://127.0.0.1:${cloud.port}/.ws?v=5&ns=demo-tavrel-default-rtdb`);
    const frames: Array<{ at: number; frame: any }> = [];
    ws.on('message', (data) => frames.push({ at: performance.now(), frame: JSON.parse(data.toString()) }));
    await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
    try {
      assert.ok(performance.now() - started >= DELAY_MS, 'the upgrade was answered before the delay');
      const waitFor = async (count: number) => {
        for (let i = 0; frames.length < count; i++) {
          if (i > 200) throw new Error(`only ${frames.length} frames came`);
          await new Promise((r) => setTimeout(r, 50));
        }
      };
      await waitFor(1);
      assert.equal(frames[0].frame.d.t, 'h');

      const path = `/auth_callbacks/${randomUUID()}`;
      const sent = performance.now();
      ws.send(JSON.stringify({ t: 'd', d: { r: 1, a: 'q', b: { p: path, h: '' } } }));
      ws.send(JSON.stringify({ t: 'd', d: { r: 2, a: 'p', b: { p: path, d: { status: 'pending' } } } }));
      await waitFor(5);
      assert.deepEqual(
        frames.slice(1).map(({ frame }) => frame.d),
        [
          { a: 'd', b: { p: path.slice(1), d: null } },
          { r: 1, b: { s: 'ok', d: {} } },
          { a: 'd', b: { p: path.slice(1), d: { status: 'pending' } } },
          { r: 2, b: { s: 'ok', d: '' } },
        ],
      );
      assert.ok(frames[1].at - sent >= DELAY_MS, 'the listen was answered before the delay');
    } finally {
      ws.close();
    }
  });

  test('the SDK signs in, reads a document and follows a node through the delay', async () => {
    const client = connectClient(cloud);
    try {
      await signInWithCustomToken(client.auth, await customTokenFor(cloud, { email: 'student@tavrel.test' }));
      const course = await getDoc(doc(client.firestore, 'courses', 'python-live'));
      assert.equal(course.exists(), true);
      const node = ref(client.db, `auth_callbacks/${randomUUID()}`);
      const seen = new Promise((resolve) => {
        const stop = onValue(node, (snapshot) => {
          if (snapshot.val()?.status === 'pending') {
            stop();
            resolve('pending');
          }
        });
      });
      await set(node, { status: 'pending' });
      assert.equal(await seen, 'pending');
    } finally {
      await client.close();
    }
  });
});
