// The student's progress record for one course, as the self-paced view holds
// it: read when the view opens (and again for another student), read again on
// the access check's back-off (2 s, doubling, at most 30 s) after a failed
// read for as long as the view is open, and changed locally as writes land.
// Finished lessons are written once each, and retried the same way.
import { createEffect, createResource, on, onCleanup, untrack, type Accessor } from 'solid-js';
import { currentUser } from '../../shell';
import { accessRetryDelay } from '../../shell/signin';
import type { Lesson } from '../../modules/courses';
import { allStepsCompleted, completeLesson, ensureProgress, type ProgressRecord } from '../../modules/progress';

/** A record with the student it was read for, so another student's is never shown. */
interface HeldRecord {
  uid: string;
  record: ProgressRecord;
}

export function createProgressRecord(courseId: string, lessons: Accessor<Lesson[] | undefined>) {
  const uid = () => currentUser()?.uid;
  let reading: Promise<unknown> | undefined;
  const [held, { mutate, refetch }] = createResource(uid, (forUid) => {
    const read = ensureProgress(forUid, courseId).then(
      (record): HeldRecord => ({ uid: forUid, record }),
      (error) => {
        console.error('Progress read failed:', error);
        throw error;
      },
    );
    reading = read;
    return read;
  });

  /** The record of the student signed in now; null while it is being read or could not be. */
  const progress = (): ProgressRecord | null => {
    if (held.state !== 'ready') return null;
    // Only once ready (a failed resource throws when read), as the view reads the course.
    const current = held.latest;
    return current && current.uid === uid() ? current.record : null;
  };
  const updateProgress = (change: (record: ProgressRecord) => ProgressRecord) =>
    mutate((current) => current && { uid: current.uid, record: change(current.record) });

  let failures = 0;
  let retry: ReturnType<typeof setTimeout> | undefined;
  const cancelRetry = () => {
    clearTimeout(retry);
    retry = undefined;
  };
  createEffect(
    on(uid, () => {
      failures = 0;
      cancelRetry();
    }),
  );
  createEffect(
    on(
      () => held.state,
      (state) => {
        if (state === 'ready') failures = 0;
        if (state !== 'errored') return;
        failures += 1;
        retry = setTimeout(() => void readProgress(), accessRetryDelay(failures));
      },
    ),
  );
  onCleanup(cancelRetry);

  /** Reads the record now, joining a read under way; null when it could not be read. */
  const readProgress = async (): Promise<ProgressRecord | null> => {
    if (!held.loading) {
      cancelRetry();
      void refetch();
    }
    await reading?.then(
      () => {},
      () => {},
    );
    return progress();
  };

  // One write per lesson at a time, shared by marking and by the catch-up below.
  // The student has nothing to press for a lesson (its steps are all marked),
  // so a failed write is tried again on the same back-off while the view is open.
  let closed = false;
  const lessonsCompleting = new Map<string, Promise<void>>();
  const lessonRetries = new Map<string, { failures: number; timer?: ReturnType<typeof setTimeout> }>();
  onCleanup(() => {
    closed = true;
    for (const pending of lessonRetries.values()) clearTimeout(pending.timer);
    lessonRetries.clear();
  });
  const completeLessonOnce = (forUid: string, lessonId: string): Promise<void> => {
    const running = lessonsCompleting.get(lessonId);
    if (running) return running;
    const pending = lessonRetries.get(lessonId) ?? { failures: 0 };
    clearTimeout(pending.timer);
    const write = completeLesson(forUid, courseId, lessonId)
      .then(
        () => {
          lessonRetries.delete(lessonId);
          updateProgress((record) =>
            record.completed_lessons.includes(lessonId) ? record : { ...record, completed_lessons: [...record.completed_lessons, lessonId] },
          );
        },
        (error) => {
          console.error('Progress write failed:', error);
          if (closed || uid() !== forUid) return;
          pending.failures += 1;
          pending.timer = setTimeout(() => void completeLessonOnce(forUid, lessonId), accessRetryDelay(pending.failures));
          lessonRetries.set(lessonId, pending);
        },
      )
      .finally(() => lessonsCompleting.delete(lessonId));
    lessonsCompleting.set(lessonId, write);
    return write;
  };

  // A lesson whose steps are all complete but which the record does not list
  // (its completion was not saved, say on a flaky network) is completed as
  // soon as the view sees it, so it can still count.
  createEffect(() => {
    const list = lessons();
    const record = progress();
    const forUid = uid();
    if (!list || !record || !forUid) return;
    untrack(() => {
      for (const lesson of list) {
        if (allStepsCompleted(lesson, record) && !record.completed_lessons.includes(lesson.id)) completeLessonOnce(forUid, lesson.id);
      }
    });
  });

  return {
    progress,
    updateProgress,
    readProgress,
    completeLessonOnce,
    /** The write completing this lesson, while one is under way. */
    lessonCompleting: (lessonId: string) => lessonsCompleting.get(lessonId),
  };
}

export type ProgressRecordState = ReturnType<typeof createProgressRecord>;
