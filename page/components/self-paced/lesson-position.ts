// Where the student is in a self-paced course: the lesson and the step on
// screen, moved by the plan, the step guide and a replay.
import { createMemo, createSignal, type Accessor } from 'solid-js';
import type { Lesson, Step } from '../../modules/courses';

export function createLessonPosition(lessons: Accessor<Lesson[] | undefined>) {
  const [viewedLessonIndex, setViewedLessonIndex] = createSignal(0);
  const [viewedStepIndex, setViewedStepIndex] = createSignal(0);
  const viewedLesson = createMemo(() => lessons()?.[viewedLessonIndex()] ?? null);
  const viewedSteps = createMemo<Step[]>(() => viewedLesson()?.steps ?? []);
  const lastStepIndex = () => viewedSteps().length - 1;
  const clampStep = (index: number) => Math.min(Math.max(index, 0), Math.max(lastStepIndex(), 0));
  const viewedStep = createMemo(() => (viewedSteps().length === 0 ? null : viewedSteps()[clampStep(viewedStepIndex())]));

  return {
    viewedLessonIndex,
    viewedStepIndex,
    viewedLesson,
    viewedSteps,
    viewedStep,
    lastStepIndex,
    goToStep: (index: number) => {
      if (viewedSteps().length > 0) setViewedStepIndex(clampStep(index));
    },
    goBack: () => {
      if (viewedStepIndex() > 0) setViewedStepIndex(viewedStepIndex() - 1);
    },
    goNext: () => {
      if (viewedStepIndex() < lastStepIndex()) setViewedStepIndex(viewedStepIndex() + 1);
    },
    /** Puts the step guide on the step with this id in the lesson on screen, if it has one. */
    showStep: (stepId: string) => {
      const index = viewedSteps().findIndex((step) => step.step_id === stepId);
      if (index >= 0) setViewedStepIndex(index);
    },
    /** Opens a lesson at its first step. */
    openLesson: (index: number) => {
      setViewedLessonIndex(index);
      setViewedStepIndex(0);
    },
  };
}

export type LessonPosition = ReturnType<typeof createLessonPosition>;
