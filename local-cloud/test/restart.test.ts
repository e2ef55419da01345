import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { sendSignInLinkToEmail, signInWithCustomToken, signInWithEmailLink } from 'firebase/auth';
import { doc, getDoc, getDocs, collection, setDoc, Timestamp } from 'firebase/firestore/lite';
import { get, ref } from 'firebase/database';
import {
  admin,
  connectClient,
  customTokenFor,
  freePort,
  latestLink,
  makeDataDir,
  startTestCloud,
  type TestCloud,
} from './support/cloud.ts';

test('accounts, refresh tokens and data survive a restart; --reset reseeds only the demo material', async () => {
  const dataDir = makeDataDir();
  const port = String(await freePort());
  let cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port } });
  const client = connectClient(cloud);
  try {
    await sendSignInLinkToEmail(client.auth, 'student@tavrel.test', { url: `${cloud.url}/auth-relay`, handleCodeInApp: true });
    const { user } = await signInWithEmailLink(client.auth, 'student@tavrel.test', await latestLink(cloud, 'student@tavrel.test'));
    const progress = doc(client.firestore, 'progress', user.uid, 'courses', 'web-basics');
    await setDoc(progress, { enrolled_at: Timestamp.now(), completed_lessons: ['html-intro'], step_completions: {} });
    await admin(cloud, '/admin/live', { courseId: 'web-basics' });

    // The data files hold no usable secret of the account, and only the owner may read them.
    for (const name of fs.readdirSync(dataDir)) {
      assert.equal(fs.statSync(path.join(dataDir, name)).mode & 0o077, 0, name);
    }
    assert.equal(fs.readFileSync(path.join(dataDir, 'auth.json'), 'utf8').includes(user.refreshToken), false);

    await cloud.stop();
    cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port } });
    const refreshed = await user.getIdToken(true);
    assert.ok(refreshed);
    assert.deepEqual((await getDoc(progress)).data()!.completed_lessons, ['html-intro']);
    assert.equal((await get(ref(client.db, 'sessions/web-basics'))).val().live, true);
    assert.equal((await admin(cloud, '/admin/courses')).length, 5);

    await cloud.stop();
    cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port }, args: ['--reset'] });
    await user.getIdToken(true);
    assert.equal((await getDoc(progress)).exists(), true, 'progress is kept');
    assert.equal((await get(ref(client.db, 'sessions/web-basics'))).val(), null, 'live nodes are cleared');
    assert.equal((await getDocs(collection(client.firestore, 'courses'))).size, 5);

    await cloud.stop();
    cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port }, args: ['--wipe'] });
    await assert.rejects(user.getIdToken(true), /auth\//, 'a wiped cloud no longer knows the account');
  } finally {
    await client.close();
    await cloud.stop();
  }
});

test('the start command refuses unknown options and a port that is taken', async () => {
  const cloud = await startTestCloud();
  try {
    await assert.rejects(startTestCloud({ args: ['--frobnicate'] }), /unknown option --frobnicate/);
    await assert.rejects(startTestCloud({ env: { TVR_CLOUD_PORT: String(cloud.port) } }), /could not start/);
  } finally {
    await cloud.stop();
  }
});

/** The session nodes as a signed-in student's SDK reads them. */
async function sessions(cloud: TestCloud): Promise<Record<string, any>> {
  const client = connectClient(cloud);
  try {
    await signInWithCustomToken(client.auth, await customTokenFor(cloud, { email: 'student@tavrel.test' }));
    return (await get(ref(client.db, 'sessions'))).val() ?? {};
  } finally {
    await client.close();
  }
}

test('a demo class ends with the server that drives it, even one that was killed', async () => {
  const dataDir = makeDataDir();
  const port = String(await freePort());
  let cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port } });
  try {
    await admin(cloud, '/admin/demo', { courseId: 'python-live' });
    assert.equal((await sessions(cloud))['python-live'].live, true);
    await cloud.stop();
    const stored = JSON.parse(fs.readFileSync(path.join(dataDir, 'rtdb.json'), 'utf8'));
    assert.equal(stored.root.sessions['python-live'].live, false, 'ended as the server stopped');

    cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port } });
    await admin(cloud, '/admin/demo', { courseId: 'python-live' });
    await admin(cloud, '/admin/live', { courseId: 'web-basics' }); // a person teaching: not the server's to end
    await new Promise((resolve) => setTimeout(resolve, 300)); // let the write-behind reach disk
    await cloud.stop('SIGKILL');

    cloud = await startTestCloud({ dataDir, env: { TVR_CLOUD_PORT: port } });
    const after = await sessions(cloud);
    assert.equal(after['python-live'].live, false, 'ended at the next start');
    assert.equal(typeof after['python-live'].ended_at, 'number');
    assert.equal(after['web-basics'].live, true);
  } finally {
    await cloud.stop();
  }
});
