import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFixtureCloud, type FixtureCloud } from '../support/fixture-cloud';
import { pageClientsFor } from '../support/page-clients';
import type { Lesson } from '../../modules/courses';

type ProgressModule = typeof import('../../modules/progress');
type Backend = Awaited<ReturnType<typeof pageClientsFor>>;

let cloud: FixtureCloud;
let backend: Backend;
let progress: ProgressModule;
let uid: string;

beforeAll(async () => {
  cloud = await startFixtureCloud({ documents: { 'courses/paced': { title: 'Paced', status: 'published' } } });
  backend = await pageClientsFor(cloud);
  progress = await import('../../modules/progress');
  uid = backend.auth.currentUser!.uid;
});

afterAll(async () => {
  await cloud?.stop();
});

/** The stored record, read past the module under test. */
async function stored(courseId: string) {
  const { doc, getDoc } = await import('firebase/firestore/lite');
  return (await getDoc(doc(backend.firestore, 'progress', uid, 'courses', courseId))).data();
}

const lesson: Lesson = {
  id: 'l1',
  steps: [{ step_id: 's1' }, { step_id: 's.2' }],
};

describe('progress operations', () => {
  it('creates the record on the first visit and notes later visits', async () => {
    const first = await progress.ensureProgress(uid, 'first-visit');
    expect(first).toMatchObject({ completed_lessons: [], step_completions: {} });
    expect(first.enrolled_at!.isEqual(first.last_accessed)).toBe(true);
    expect(progress.lessonProgress(lesson, first)).toBe(0);
    expect(progress.courseProgress(3, first)).toBe(0);
    expect(await stored('first-visit')).toMatchObject({ completed_lessons: [], step_completions: {} });

    await new Promise((resolve) => setTimeout(resolve, 5));
    const second = await progress.ensureProgress(uid, 'first-visit');
    expect(second.last_accessed.toMillis()).toBeGreaterThan(first.last_accessed.toMillis());
    expect(second.enrolled_at!.isEqual(first.enrolled_at!)).toBe(true);
    const record = await stored('first-visit');
    expect(record!.last_accessed.isEqual(second.last_accessed)).toBe(true);
  });

  it('marks steps under one map entry each and completes a lesson once', async () => {
    await progress.ensureProgress(uid, 'marking');
    await progress.markStepComplete(uid, 'marking', 'l1', 's1');
    // A dot in a step id stays part of the key rather than nesting the entry.
    await progress.markStepComplete(uid, 'marking', 'l1', 's.2');
    await progress.completeLesson(uid, 'marking', 'l1');
    await progress.completeLesson(uid, 'marking', 'l1');

    const record = await stored('marking');
    expect(Object.keys(record!.step_completions).sort()).toEqual(['l1:s.2', 'l1:s1']);
    expect(record!.step_completions['l1:s1'].notes).toBeNull();
    expect(record!.completed_lessons).toEqual(['l1']);

    const read = await progress.ensureProgress(uid, 'marking');
    expect(progress.completedStepIds(lesson, read)).toEqual(new Set(['s1', 's.2']));
    expect(progress.allStepsCompleted(lesson, read)).toBe(true);
    expect(progress.lessonProgress(lesson, read)).toBe(100);
  });

  it('an undone mark leaves the map and takes its lesson out of the completed ones', async () => {
    await progress.ensureProgress(uid, 'undoing');
    await progress.markStepComplete(uid, 'undoing', 'l1', 's1');
    await progress.markStepComplete(uid, 'undoing', 'l1', 's.2');
    await progress.completeLesson(uid, 'undoing', 'l1');
    await progress.completeLesson(uid, 'undoing', 'l2');
    await progress.unmarkStepComplete(uid, 'undoing', 'l1', 's.2');
    const record = await stored('undoing');
    expect(Object.keys(record!.step_completions)).toEqual(['l1:s1']);
    expect(record!.completed_lessons).toEqual(['l2']);
  });

  it('reads a record created without step_completions as having none, and marks into it', async () => {
    const { doc, setDoc, Timestamp } = await import('firebase/firestore/lite');
    await setDoc(doc(backend.firestore, 'progress', uid, 'courses', 'older'), {
      enrolled_at: Timestamp.now(),
      completed_lessons: ['a', 'b'],
    });
    const read = await progress.ensureProgress(uid, 'older');
    expect(read.step_completions).toEqual({});
    expect(progress.courseProgress(3, read)).toBe(67);
    await progress.markStepComplete(uid, 'older', 'l1', 's1');
    expect(progress.completedStepIds(lesson, await progress.ensureProgress(uid, 'older'))).toEqual(new Set(['s1']));
  });

  it('fails for a missing record, another student, or an id that would reach another document', async () => {
    await expect(progress.markStepComplete(uid, 'never-visited', 'l1', 's1')).rejects.toThrow();
    await expect(progress.ensureProgress('someone-else', 'paced')).rejects.toThrow();
    await expect(progress.ensureProgress(uid, 'paced/other/x')).rejects.toThrow(/Not a progress record id/);
  });
});

describe('progress figures', () => {
  it.each([
    ['no lessons loaded', null, ['a'], 0],
    ['no lessons', 0, [], 0],
    ['two of three', 3, ['a', 'b'], 67],
    ['one of three', 3, ['a'], 33],
    ['all', 2, ['a', 'b'], 100],
  ])('course progress: %s', (_name, count, completed, expected) => {
    const record = { last_accessed: null as never, completed_lessons: completed, step_completions: {} };
    expect(progress.courseProgress(count, record)).toBe(expected);
  });

  it('the course summary counts only lessons of the course and names the first one left', () => {
    const lessons = [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }, { id: 'c', title: 'C' }];
    const record = progress.toProgressRecord({ completed_lessons: ['a', 'c', 'removed-lesson'] });
    expect(progress.courseProgressSummary(lessons, record)).toEqual({ lessonsCompleted: 2, lessonCount: 3, percent: 67, nextLesson: lessons[1] });
    expect(progress.courseProgressSummary([], record)).toMatchObject({ lessonCount: 0, percent: 0, nextLesson: null });
    expect(progress.courseProgressSummary(lessons, null)).toMatchObject({ lessonsCompleted: 0, nextLesson: lessons[0] });
  });

  it('a lesson without steps reads 0 % and is never complete', () => {
    const record = progress.toProgressRecord({ step_completions: { 'l0:x': {} } });
    expect(progress.lessonProgress({ id: 'l0' }, record)).toBe(0);
    expect(progress.allStepsCompleted({ id: 'l0', steps: [] }, record)).toBe(false);
    expect(progress.lessonProgress({ id: 'l1', steps: [{ step_id: 's1' }, { step_id: 's2' }, {}] }, progress.toProgressRecord({ step_completions: { 'l1:s1': {} } }))).toBe(33);
  });
});
