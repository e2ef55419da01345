// Marking a step complete and taking the mark back. A write that fails leaves
// the step as it was and says so beside it; the student can press again.
import { createSignal } from 'solid-js';
import { currentUser } from '../../shell';
import type { Lesson, Step } from '../../modules/courses';
import { allStepsCompleted, completionKey, markStepComplete, unmarkStepComplete } from '../../modules/progress';
import type { ProgressRecordState } from './progress-record';

export const NOT_SAVED_TEXT = 'Not saved — try again';
export const UNDO_NOT_SAVED_TEXT = 'Not undone — try again';

export interface StepMarkOptions {
  courseId: string;
  records: ProgressRecordState;
  viewedLesson: () => Lesson | null;
  /** Said politely to a screen reader. */
  announce: (text: string) => void;
  /** The mark finished its lesson. */
  onLessonFinished: () => void;
}

export function createStepMarks(options: StepMarkOptions) {
  const { courseId, records } = options;
  const [unsavedMarks, setUnsaved] = createKeySet();
  const [unsavedUndos, setUndoUnsaved] = createKeySet();
  const marking = new Set<string>();

  const markComplete = async (step: Step) => {
    const uid = currentUser()?.uid;
    const lesson = options.viewedLesson();
    if (!uid || !lesson || typeof step.step_id !== 'string') return;
    const key = completionKey(lesson.id, step.step_id);
    if (marking.has(key)) return;
    marking.add(key);
    setUnsaved(key, false);
    try {
      // Without the record (its read failed so far) the mark first reads it:
      // the write needs it to exist, and the student pressed for a result.
      if (!records.progress() && !(await records.readProgress())) throw new Error('The progress record could not be read.');
      await markStepComplete(uid, courseId, lesson.id, step.step_id);
    } catch (error) {
      console.error('Progress write failed:', error);
      setUnsaved(key, true);
      return;
    } finally {
      marking.delete(key);
    }
    records.updateProgress((record) => ({ ...record, step_completions: { ...record.step_completions, [key]: { completed_at: null, notes: null } } }));
    if (allStepsCompleted(lesson, records.progress())) options.onLessonFinished();
    else options.announce(`"${step.title ?? 'Step'}" marked complete.`);
    const record = records.progress();
    if (record && allStepsCompleted(lesson, record) && !record.completed_lessons.includes(lesson.id)) {
      await records.completeLessonOnce(uid, lesson.id);
    }
  };

  // Takes a mark back: the step is open again, and so is its lesson.
  const undoMark = async (step: Step) => {
    const uid = currentUser()?.uid;
    const lesson = options.viewedLesson();
    if (!uid || !lesson || typeof step.step_id !== 'string') return;
    const key = completionKey(lesson.id, step.step_id);
    if (marking.has(key)) return;
    marking.add(key);
    setUndoUnsaved(key, false);
    try {
      // A completion of the lesson under way lands first, so the undo is the last word.
      await records.lessonCompleting(lesson.id);
      await unmarkStepComplete(uid, courseId, lesson.id, step.step_id);
    } catch (error) {
      console.error('Progress write failed:', error);
      setUndoUnsaved(key, true);
      return;
    } finally {
      marking.delete(key);
    }
    records.updateProgress((record) => {
      const { [key]: _undone, ...completions } = record.step_completions;
      return { ...record, step_completions: completions, completed_lessons: record.completed_lessons.filter((id) => id !== lesson.id) };
    });
    options.announce(`"${step.title ?? 'Step'}" is no longer marked complete.`);
  };

  return { unsavedMarks, unsavedUndos, markComplete, undoMark };
}

/** A reactive set of keys, and a setter that puts a key in or takes it out. */
function createKeySet(): [() => ReadonlySet<string>, (key: string, present: boolean) => void] {
  const [keys, setKeys] = createSignal<ReadonlySet<string>>(new Set());
  const set = (key: string, present: boolean) =>
    setKeys((current) => {
      const next = new Set(current);
      if (present) next.add(key);
      else next.delete(key);
      return next;
    });
  return [keys, set];
}
