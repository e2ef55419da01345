// How far a student is through a self-paced course, for places that show it
// without opening the course (the lobby's cards). Reads only: the record is
// created by the self-paced view on the first visit, not here.
import { loadFirestore } from '../shell/backend';
import { getLessons } from './courses';
import { courseProgressSummary, toProgressRecord, type ProgressRecord } from './progress';
import { isRecordId } from './record-id';
import { decodeDocuments } from './rest-values';
import { takeEarlyProgressDocuments } from '../shell/early-start';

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

/** The records of the launch's early progress read for `uid` (shell/early-start), when it answered well. */
async function earlyProgressRecords(uid: string): Promise<{ id: string; data: () => Record<string, unknown> }[] | undefined> {
  const documents = await takeEarlyProgressDocuments(uid);
  if (!documents) return undefined;
  const decoded = await decodeDocuments(documents);
  return decoded?.map(({ id, data }) => ({ id, data: () => data }));
}

/** The student's progress records, read now. */
async function readProgressRecords(uid: string): Promise<{ id: string; data: () => Record<string, unknown> }[]> {
  const { collection, firestore, getDocs } = await loadFirestore();
  return (await getDocs(collection(firestore, 'progress', uid, 'courses'))).docs;
}

/**
 * The student's progress through each of `courseIds`: their records in one
 * read (the launch's early one when it went out for this account), then the
 * lessons of each started course only.
 */
export async function readProgressSummaries(uid: string, courseIds: readonly string[]): Promise<Map<string, ProgressSummary>> {
  const summaries = new Map<string, ProgressSummary>(courseIds.map((id) => [id, NOT_STARTED]));
  if (!isRecordId(uid) || courseIds.length === 0) return summaries;
  const documents = (await earlyProgressRecords(uid)) ?? (await readProgressRecords(uid));
  const started = documents
    .filter((document) => summaries.has(document.id) && isRecordId(document.id))
    .map((document) => ({ courseId: document.id, record: toProgressRecord(document.data()) }))
    .filter(({ record }) => isStarted(record));
  await Promise.all(
    started.map(async ({ courseId, record }) => {
      let lessons;
      try {
        lessons = await getLessons(courseId);
      } catch (error) {
        // Still under way, only the count is unknown.
        console.error('Course lessons read failed:', error);
        summaries.set(courseId, { started: true, lessonsDone: 0, lessonCount: 0 });
        return;
      }
      // Counted as the course view counts it, so the card and the view agree.
      const { lessonsCompleted, lessonCount } = courseProgressSummary(lessons, record);
      summaries.set(courseId, { started: true, lessonsDone: lessonsCompleted, lessonCount });
    }),
  );
  return summaries;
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
