// A student's progress through a self-paced course: one Firestore document per
// student and course, `progress/<uid>/courses/<courseId>`. Timestamps come
// from the student's clock. Failures of the back end reach the caller.
// The Firestore SDK loads with the first read or write: the lobby's cards
// use only the record checks and counts here.
import type { Timestamp } from 'firebase/firestore/lite';
import { loadFirestore } from '../shell/backend';
import { isPlainObject } from './plain-object';
import type { Lesson } from './course-records';

export interface StepCompletion {
  completed_at: Timestamp;
  notes: null;
}

export interface ProgressRecord {
  enrolled_at?: Timestamp;
  last_accessed: Timestamp;
  completed_lessons: string[];
  /** Keyed lesson id + ":" + step id. */
  step_completions: Record<string, StepCompletion | unknown>;
  [field: string]: unknown;
}

/** The key of one completed step in `step_completions`. */
export function completionKey(lessonId: string, stepId: string): string {
  return `${lessonId}:${stepId}`;
}

/** The record's document, with the SDK to read or write it. */
async function progressDocument(uid: string, courseId: string) {
  // A "/" would reach another document; such ids name no record of ours.
  for (const id of [uid, courseId]) {
    if (typeof id !== 'string' || id === '' || id.includes('/')) throw new Error(`Not a progress record id: ${JSON.stringify(id)}`);
  }
  const sdk = await loadFirestore();
  return { sdk, reference: sdk.doc(sdk.firestore, 'progress', uid, 'courses', courseId) };
}

/**
 * A stored record as the view can trust it: records written by other tools may
 * lack `step_completions` or `completed_lessons`, or hold them in another
 * shape; those count as empty.
 */
export function toProgressRecord(data: Record<string, unknown>): ProgressRecord {
  const completed = Array.isArray(data.completed_lessons)
    ? data.completed_lessons.filter((id): id is string => typeof id === 'string')
    : [];
  const completions = isPlainObject(data.step_completions) ? data.step_completions : {};
  return { ...data, completed_lessons: completed, step_completions: completions } as ProgressRecord;
}

/** Reads the record (creating it on the first visit) and notes the visit in `last_accessed`. */
export async function ensureProgress(uid: string, courseId: string): Promise<ProgressRecord> {
  const { sdk, reference } = await progressDocument(uid, courseId);
  const { getDoc, setDoc, Timestamp, updateDoc } = sdk;
  const snapshot = await getDoc(reference);
  const now = Timestamp.now();
  if (snapshot.exists()) {
    await updateDoc(reference, { last_accessed: now });
    return toProgressRecord({ ...snapshot.data(), last_accessed: now });
  }
  const created: ProgressRecord = { enrolled_at: now, last_accessed: now, completed_lessons: [], step_completions: {} };
  await setDoc(reference, created);
  return { ...created };
}

/** Records one completed step. */
export async function markStepComplete(uid: string, courseId: string, lessonId: string, stepId: string): Promise<void> {
  const { sdk, reference } = await progressDocument(uid, courseId);
  const { FieldPath, Timestamp, updateDoc } = sdk;
  const now = Timestamp.now();
  // A field path of two segments names exactly one map entry, whatever the
  // ids hold: a "." in a step id must not nest the entry a level deeper.
  await updateDoc(
    reference,
    new FieldPath('step_completions', completionKey(lessonId, stepId)),
    { completed_at: now, notes: null },
    'last_accessed',
    now,
  );
}

/**
 * Takes a step's mark back, in one update: its entry leaves `step_completions`
 * and its lesson leaves `completed_lessons`, since the lesson is no longer
 * wholly done.
 */
export async function unmarkStepComplete(uid: string, courseId: string, lessonId: string, stepId: string): Promise<void> {
  const { sdk, reference } = await progressDocument(uid, courseId);
  const { arrayRemove, deleteField, FieldPath, Timestamp, updateDoc } = sdk;
  await updateDoc(
    reference,
    new FieldPath('step_completions', completionKey(lessonId, stepId)),
    deleteField(),
    'completed_lessons',
    arrayRemove(lessonId),
    'last_accessed',
    Timestamp.now(),
  );
}

/** Adds the lesson to `completed_lessons` once. */
export async function completeLesson(uid: string, courseId: string, lessonId: string): Promise<void> {
  const { sdk, reference } = await progressDocument(uid, courseId);
  const { arrayUnion, Timestamp, updateDoc } = sdk;
  await updateDoc(reference, { completed_lessons: arrayUnion(lessonId), last_accessed: Timestamp.now() });
}

/** The `step_id`s of the lesson's steps that the record counts as completed. */
export function completedStepIds(lesson: Lesson | null | undefined, progress: ProgressRecord | null | undefined): Set<string> {
  const ids = new Set<string>();
  if (!lesson || !progress) return ids;
  for (const step of lesson.steps ?? []) {
    if (typeof step.step_id === 'string' && Object.hasOwn(progress.step_completions, completionKey(lesson.id, step.step_id))) ids.add(step.step_id);
  }
  return ids;
}

/** Whether every step of the lesson is completed; a lesson without steps never is. */
export function allStepsCompleted(lesson: Lesson, progress: ProgressRecord | null | undefined): boolean {
  const steps = lesson.steps ?? [];
  if (steps.length === 0 || !progress) return false;
  return steps.every((step) => typeof step.step_id === 'string' && Object.hasOwn(progress.step_completions, completionKey(lesson.id, step.step_id)));
}

/** Completed steps of the lesson in whole per cent; 0 without a lesson or steps. */
export function lessonProgress(lesson: Lesson | null | undefined, progress: ProgressRecord | null | undefined): number {
  const total = lesson?.steps?.length ?? 0;
  if (!lesson || total === 0) return 0;
  return Math.round((completedStepIds(lesson, progress).size / total) * 100);
}

/** Completed lessons of the course in whole per cent; 0 while the lessons are unknown or none. */
export function courseProgress(lessonCount: number | null | undefined, progress: ProgressRecord | null | undefined): number {
  if (!lessonCount) return 0;
  return Math.round(((progress?.completed_lessons.length ?? 0) / lessonCount) * 100);
}

/** The course's progress in counts, for a display that names what it counts. */
export interface CourseProgressSummary {
  /** Lessons of the course that the record lists as completed. */
  lessonsCompleted: number;
  lessonCount: number;
  /** `lessonsCompleted` of `lessonCount` in whole per cent. */
  percent: number;
  /** The first lesson, in course order, that is not completed; null when every one is. */
  nextLesson: Lesson | null;
}

/**
 * Counts only lessons of the course as it is now: an id left in
 * `completed_lessons` by a lesson since removed does not count.
 */
export function courseProgressSummary(lessons: readonly Lesson[], progress: ProgressRecord | null | undefined): CourseProgressSummary {
  const completed = new Set(progress?.completed_lessons ?? []);
  const lessonsCompleted = lessons.filter((lesson) => completed.has(lesson.id)).length;
  return {
    lessonsCompleted,
    lessonCount: lessons.length,
    percent: lessons.length === 0 ? 0 : Math.round((lessonsCompleted / lessons.length) * 100),
    nextLesson: lessons.find((lesson) => !completed.has(lesson.id)) ?? null,
  };
}
