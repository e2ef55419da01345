// Where the student in the live class is looking (lesson and step), how that
// follows the instructor and pushed cursors, and the moves the student makes.
// The rules themselves are the pure functions of modules/classroom-position.
import { createEffect, createSignal, on, untrack, type Accessor } from 'solid-js';
import type { Lesson, Step } from '../../modules/courses';
import { cursor as pushedCursor, setStepVideo } from '../../modules/lesson-state';
import {
  allowedStepIndex as allowedStep,
  followLiveCursor,
  followPushedCursor,
  goToStep,
  isBehindLive,
  selectLesson as positionForLesson,
  type ViewedPosition,
} from '../../modules/classroom-position';
import type { LiveClass } from './live-class';

export type ClassPosition = ReturnType<typeof followViewedPosition>;

export function followViewedPosition(live: LiveClass, lessons: Accessor<Lesson[] | null>) {
  const { liveCursor, liveLessonIndex, liveStepIndex } = live;
  const isLive = live.live;
  const [viewed, setViewed] = createSignal<ViewedPosition>({ lesson: 0, step: 0 });
  const [highestSeenLesson, setHighestSeenLesson] = createSignal(-1);
  let previousLiveCursor: string | null = null;

  // Without a cursor the class is on lesson 0, which is then open.
  createEffect(() => {
    if (isLive() && liveLessonIndex() > highestSeenLesson()) setHighestSeenLesson(liveLessonIndex());
  });

  createEffect(
    on([liveCursor, lessons], ([current, list]) => {
      const result = followLiveCursor({ viewed: untrack(viewed), previous: previousLiveCursor }, current, list);
      previousLiveCursor = result.previous;
      if (result.closeStepVideo) setStepVideo(null);
      setViewed(result.viewed);
    }),
  );

  // Also once at open, with whatever cursor the store holds from before.
  createEffect(
    on(pushedCursor, (value) => {
      const position = followPushedCursor(value, untrack(liveCursor));
      if (position) setViewed(position);
    }),
  );

  const viewedLesson = (): Lesson | undefined => lessons()?.[viewed().lesson];
  const viewedSteps = (): Step[] => {
    const steps = viewedLesson()?.steps;
    return Array.isArray(steps) ? steps : [];
  };
  const viewingLiveLesson = () => viewed().lesson === liveLessonIndex();
  const allowedStepIndex = () => allowedStep(viewedSteps(), viewingLiveLesson(), isLive(), liveStepIndex());
  const viewedStep = (): Step | null => {
    const steps = viewedSteps();
    if (steps.length === 0) return null;
    return steps[Math.min(Math.max(viewed().step, 0), steps.length - 1)];
  };
  const behindLive = () => isBehindLive(viewed(), liveCursor(), isLive());
  const canGoBack = () => viewed().step > 0;
  const canGoForward = () => viewed().step < allowedStepIndex();
  const liveLesson = (): Lesson | undefined => lessons()?.[liveLessonIndex()];

  const selectLesson = (index: number) => setViewed(positionForLesson(index, isLive(), liveLessonIndex(), liveStepIndex()));
  const stepTo = (index: number) => {
    const step = goToStep(index, allowedStepIndex());
    if (step !== null) setViewed({ lesson: viewed().lesson, step });
  };
  const back = () => {
    if (canGoBack()) setViewed({ lesson: viewed().lesson, step: Math.max(viewed().step - 1, 0) });
  };
  const next = () => {
    if (canGoForward()) setViewed({ lesson: viewed().lesson, step: Math.min(viewed().step + 1, allowedStepIndex()) });
  };
  const returnToLive = () => selectLesson(liveLessonIndex());

  // Looking anywhere but the instructor's step while the class is live. Not
  // while the lessons load: the view has not yet moved to the live step then.
  const reviewing = () =>
    isLive() &&
    lessons() !== null &&
    liveCursor() !== null &&
    (viewed().lesson !== liveLessonIndex() || viewed().step < liveStepIndex());
  const reviewingText = () => {
    const lesson = liveLesson()?.title;
    const where = `step ${liveStepIndex() + 1}`;
    return lesson ? `The class is on ${lesson}, ${where}.` : `The class is on ${where}.`;
  };
  const statusText = () => {
    if (!isLive() || !viewingLiveLesson()) return null;
    return behindLive() ? `Instructor is on step ${liveStepIndex() + 1}` : 'You are on the live step';
  };

  return {
    viewed,
    highestSeenLesson,
    viewedLesson,
    viewedSteps,
    viewedStep,
    viewingLiveLesson,
    allowedStepIndex,
    behindLive,
    canGoBack,
    canGoForward,
    liveLesson,
    selectLesson,
    stepTo,
    back,
    next,
    returnToLive,
    reviewing,
    reviewingText,
    statusText,
  };
}
