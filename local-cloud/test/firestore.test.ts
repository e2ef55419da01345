import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { signInWithCustomToken } from 'firebase/auth';
import {
  arrayUnion,
  collection,
  doc,
  getDoc,
  getDocs,
  limit,
  orderBy,
  query,
  setDoc,
  Timestamp,
  updateDoc,
  where,
} from 'firebase/firestore/lite';
import { connectClient, customTokenFor, startTestCloud, type Client, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
let student: Client;
let anonymous: Client;
before(async () => {
  cloud = await startTestCloud();
  student = connectClient(cloud);
  await signInWithCustomToken(student.auth, await customTokenFor(cloud, { email: 'student@tavrel.test' }));
  anonymous = connectClient(cloud);
});
after(async () => {
  await student.close();
  await anonymous.close();
  await cloud.stop();
});

async function rejectsWithCode(promise: Promise<unknown>, code: string) {
  await assert.rejects(promise, (error: any) => {
    assert.equal(error.code, code, error.message);
    return true;
  });
}

describe('course material', () => {
  test('the published-course query lists published courses only, in document-id order', async () => {
    const snapshot = await getDocs(query(collection(student.firestore, 'courses'), where('status', '==', 'published')));
    assert.deepEqual(
      snapshot.docs.map((d) => d.id),
      ['git-hybrid', 'python-live', 'shell-classic', 'web-basics'],
    );
    const modes = Object.fromEntries(snapshot.docs.map((d) => [d.id, d.data().mode]));
    assert.deepEqual(modes, { 'git-hybrid': 'hybrid', 'python-live': 'live', 'shell-classic': undefined, 'web-basics': 'self_paced' });
  });

  test('getDoc of a missing course says it does not exist', async () => {
    const snapshot = await getDoc(doc(student.firestore, 'courses', 'no-such-course'));
    assert.equal(snapshot.exists(), false);
  });

  test('lessons come from the sub-collection; lesson_order names a missing lesson and misses one', async () => {
    const course = (await getDoc(doc(student.firestore, 'courses', 'python-live'))).data()!;
    const lessons = await getDocs(collection(student.firestore, 'courses', 'python-live', 'lessons'));
    const ids = lessons.docs.map((d) => d.id);
    assert.deepEqual(ids, ['hello-python', 'loops', 'variables', 'wrap-up']);
    assert.ok(course.lesson_order.some((id: string) => !ids.includes(id)));
    assert.ok(ids.some((id) => !course.lesson_order.includes(id)));
    const wrapUp = lessons.docs.find((d) => d.id === 'wrap-up')!.data();
    assert.equal(wrapUp.steps, undefined);
    const steps = lessons.docs.find((d) => d.id === 'hello-python')!.data().steps;
    assert.deepEqual(
      steps.map((s: any) => [s.type, s.video?.placement ?? null]),
      [
        ['watch', 'overlay'],
        ['follow_along', null],
        ['exercise', 'full'],
      ],
    );
  });

  test('a lesson timeline holds instructor action records with offsets', async () => {
    const timeline = await getDocs(collection(student.firestore, 'courses/python-live/lessons/hello-python/timeline'));
    const entries = timeline.docs.map((d) => d.data());
    assert.ok(entries.length >= 10);
    assert.ok(entries.every((e) => typeof e.offset_seconds === 'number' && typeof e.action === 'string'));
    const kinds = new Set(entries.map((e) => e.action));
    for (const kind of ['layout', 'code_snippet', 'step_video', 'slide']) assert.ok(kinds.has(kind), kind);
  });

  test('ordering, limits and range filters follow the service', async () => {
    const titles = await getDocs(query(collection(student.firestore, 'courses'), orderBy('title', 'desc'), limit(2)));
    assert.deepEqual(
      titles.docs.map((d) => d.data().title),
      ['Web Pages by Hand', 'The Shell, Briefly'],
    );
    const late = await getDocs(
      query(collection(student.firestore, 'courses/python-live/lessons/hello-python/timeline'), where('offset_seconds', '>=', 50)),
    );
    assert.deepEqual(
      late.docs.map((d) => d.data().offset_seconds),
      [54, 56, 60],
    );
  });
});

describe('progress records', () => {
  test('create, update a dotted map path and add to an array only once', async () => {
    const uid = student.auth.currentUser!.uid;
    const ref = doc(student.firestore, 'progress', uid, 'courses', 'python-live');
    assert.equal((await getDoc(ref)).exists(), false);
    const enrolledAt = Timestamp.now();
    await setDoc(ref, { enrolled_at: enrolledAt, last_accessed: enrolledAt, completed_lessons: [], step_completions: {} });

    const completedAt = Timestamp.fromMillis(1_800_000_000_123);
    await updateDoc(ref, {
      'step_completions.hello-python:hp-print': { completed_at: completedAt, notes: null },
      last_accessed: Timestamp.now(),
    });
    await updateDoc(ref, { 'step_completions.hello-python:hp-watch': { completed_at: completedAt, notes: null } });
    await updateDoc(ref, { completed_lessons: arrayUnion('hello-python'), last_accessed: Timestamp.now() });
    await updateDoc(ref, { completed_lessons: arrayUnion('hello-python') });

    const data = (await getDoc(ref)).data()!;
    assert.deepEqual(Object.keys(data.step_completions).sort(), ['hello-python:hp-print', 'hello-python:hp-watch']);
    assert.equal(data.step_completions['hello-python:hp-print'].completed_at.toMillis(), 1_800_000_000_123);
    assert.equal(data.step_completions['hello-python:hp-print'].notes, null);
    assert.deepEqual(data.completed_lessons, ['hello-python']);
    assert.equal(data.enrolled_at.isEqual(enrolledAt), true);
  });

  test('updating a record that does not exist fails with not-found', async () => {
    const ref = doc(student.firestore, 'progress', student.auth.currentUser!.uid, 'courses', 'web-basics');
    await rejectsWithCode(updateDoc(ref, { last_accessed: Timestamp.now() }), 'not-found');
  });
});

describe('access rules', () => {
  const denied = 'permission-denied';
  test('course material needs a signed-in account', async () => {
    await rejectsWithCode(getDocs(query(collection(anonymous.firestore, 'courses'), where('status', '==', 'published'))), denied);
    await rejectsWithCode(getDoc(doc(anonymous.firestore, 'courses', 'python-live')), denied);
  });

  test('progress belongs to its own account only', async () => {
    await rejectsWithCode(getDoc(doc(student.firestore, 'progress', 'someone-else', 'courses', 'python-live')), denied);
    await rejectsWithCode(setDoc(doc(student.firestore, 'progress', 'someone-else', 'courses', 'python-live'), { x: 1 }), denied);
    await rejectsWithCode(getDocs(collection(student.firestore, 'progress', 'someone-else', 'courses')), denied);
  });

  test('course material and enrollment records cannot be written or read from the page', async () => {
    await rejectsWithCode(setDoc(doc(student.firestore, 'courses', 'python-live'), { title: 'Mine now' }), denied);
    await rejectsWithCode(getDoc(doc(student.firestore, 'enrollments', 'student@tavrel.test')), denied);
    await rejectsWithCode(setDoc(doc(student.firestore, 'enrollments', 'visitor@tavrel.test'), { enrolled: true }), denied);
  });
});
