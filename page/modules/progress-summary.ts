// How far a student is through a self-paced course, for places that show it
// without opening the course (the lobby's cards). Reads only: the record is
// created by the self-paced view on the first visit, not here.
import { doc, getDoc } from 'firebase/firestore/lite';
import { firestore } from '../shell/backend';
import { getLessons } from './courses';
import { toProgressRecord, type ProgressRecord } from './progress';
import { isRecordId } from './record-id';

export interface ProgressSummary {
  /** Some step or lesson is marked complete. */
  started: boolean;
  /** Lessons of the course that the record counts as completed. */
  lessonsDone: number;
  lessonCount: number;
}

const NOT_STARTED: ProgressSummary = { started: false, lessonsDone: 0, lessonCount: 0 };

export function isStarted(record: ProgressRecord | null): boolean {
  if (!record) return false;
  return record.completed_lessons.length > 0 || Object.keys(record.step_completions).length > 0;
}

/** The student's progress through the course; lessons are read only for a started course. */
export async function readProgressSummary(uid: string, courseId: string): Promise<ProgressSummary> {
  if (!isRecordId(uid) || !isRecordId(courseId)) return NOT_STARTED;
  const snapshot = await getDoc(doc(firestore, 'progress', uid, 'courses', courseId));
  const record = snapshot.exists() ? toProgressRecord(snapshot.data()) : null;
  if (!record || !isStarted(record)) return NOT_STARTED;
  const lessons = await getLessons(courseId);
  // Lessons since removed from the course no longer count.
  const completed = new Set(record.completed_lessons);
  const lessonsDone = lessons.filter((lesson) => completed.has(lesson.id)).length;
  return { started: true, lessonsDone, lessonCount: lessons.length };
}

/** "2 of 6 lessons" ("0 of 1 lesson"); null for a course without lessons. */
export function lessonCountText(summary: ProgressSummary): string | null {
  if (summary.lessonCount === 0) return null;
  return `${summary.lessonsDone} of ${summary.lessonCount} lesson${summary.lessonCount === 1 ? '' : 's'}`;
}

/** Every lesson of the course is completed. */
export function isFinished(summary: ProgressSummary): boolean {
  return summary.started && summary.lessonCount > 0 && summary.lessonsDone >= summary.lessonCount;
}

/** A self-paced card's words for it: "Continue · 2 of 6 lessons", "Completed · 6 of 6 lessons", or null when not started. */
export function progressLabel(summary: ProgressSummary): string | null {
  if (!summary.started) return null;
  const count = lessonCountText(summary);
  const state = isFinished(summary) ? 'Completed' : 'Continue';
  return count ? `${state} · ${count}` : state;
}
