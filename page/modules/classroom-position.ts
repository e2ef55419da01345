// Where a student in the live classroom is looking, and how that follows the
// instructor. Pure, so the follow rule can be checked case by case.
import { parseCursor } from './lesson-state';
import type { Lesson, Step } from './courses';

export interface ViewedPosition {
  lesson: number;
  step: number;
}

export interface FollowState {
  viewed: ViewedPosition;
  /** The live cursor as of the last run of the rule, or null. */
  previous: string | null;
}

export interface FollowResult extends FollowState {
  /** The instructor moved: any step video that was playing closes. */
  closeStepVideo: boolean;
}

const stepsOf = (lesson: Lesson | undefined): Step[] => (lesson && Array.isArray(lesson.steps) ? lesson.steps : []);

/**
 * Runs whenever the live cursor or the lesson list changes. `lessons` is null
 * while the list is loading.
 *
 * A cursor that arrives before the list is not remembered, so that the view
 * moves to it as soon as the list is there: a student joining mid-class lands
 * on the instructor's step.
 */
export function followLiveCursor(state: FollowState, liveCursor: string | null, lessons: Lesson[] | null): FollowResult {
  const unchanged = { viewed: state.viewed, closeStepVideo: false };
  if (liveCursor === null) return { ...unchanged, previous: null };
  if (lessons === null) return { ...unchanged, previous: state.previous };
  if (lessons.length === 0) return { ...unchanged, previous: liveCursor };

  const { lesson: L, step: S } = parseCursor(liveCursor);
  if (state.previous === null) return { viewed: { lesson: L, step: S }, previous: liveCursor, closeStepVideo: false };

  const before = parseCursor(state.previous);
  if (L !== before.lesson) return { viewed: { lesson: L, step: S }, previous: liveCursor, closeStepVideo: true };

  let viewed = state.viewed;
  let closeStepVideo = false;
  if (S !== before.step) {
    closeStepVideo = true;
    // A student who went back to an earlier step stays there.
    if (viewed.lesson === L && viewed.step >= before.step) viewed = { ...viewed, step: S };
  }
  const last = stepsOf(lessons[viewed.lesson]).length - 1;
  if (viewed.step > last) viewed = { ...viewed, step: Math.max(last, 0) };
  return { viewed, previous: liveCursor, closeStepVideo };
}

/**
 * Where a record pushed with a cursor moves the view: to its lesson and step,
 * wherever the student is (its course id is ignored). A record that only
 * repeats the live position, like the slide an instructor's side writes with
 * each move, moves nobody: the follow rule has dealt with that move, and a
 * student reviewing an earlier step stays there. Null: no move.
 */
export function followPushedCursor(pushed: string | null, liveCursor: string | null): ViewedPosition | null {
  if (pushed === null) return null;
  const { lesson, step } = parseCursor(pushed);
  if (liveCursor !== null) {
    const live = parseCursor(liveCursor);
    if (live.lesson === lesson && live.step === step) return null;
  }
  return { lesson, step };
}

/** The highest step that may be opened: up to the instructor's step in the live lesson, else the last. */
export function allowedStepIndex(steps: Step[], viewingLiveLesson: boolean, live: boolean, liveStep: number): number {
  if (steps.length === 0) return -1;
  const last = steps.length - 1;
  return live && viewingLiveLesson ? Math.min(liveStep, last) : last;
}

/**
 * Whether the student is looking at an earlier lesson or step than the
 * instructor. Lesson and step only: being on the live step while the
 * instructor is further into its actions is not being behind.
 */
export function isBehindLive(viewed: ViewedPosition, liveCursor: string | null, live: boolean): boolean {
  if (liveCursor === null || !live) return false;
  const { lesson, step } = parseCursor(liveCursor);
  return viewed.lesson < lesson || (viewed.lesson === lesson && viewed.step < step);
}

/** Selecting lesson `index` opens it at the instructor's step when it is the live lesson, else at its start. */
export function selectLesson(index: number, live: boolean, liveLesson: number, liveStep: number): ViewedPosition {
  return { lesson: index, step: live && index === liveLesson ? liveStep : 0 };
}

/** A step button: `index` clamped to what may be opened; null when nothing may. */
export function goToStep(index: number, allowed: number): number | null {
  if (allowed < 0) return null;
  return Math.min(Math.max(index, 0), allowed);
}
