// The self-paced view's middle column: a recording to watch, the step's video,
// the step guide, the step's mark and, once the lesson is done, the way on.
import { Show } from 'solid-js';
import CircleCheckBig from 'lucide-solid/icons/circle-check-big';
import Play from 'lucide-solid/icons/play';
import type { Lesson, Step } from '../../modules/courses';
import StepGuide from '../StepGuide';
import StepVideo from '../StepVideo';
import LessonFinished from './LessonFinished';
import type { LessonPosition } from './lesson-position';
import { UNDO_NOT_SAVED_TEXT } from './step-marks';

export interface StepColumnProps {
  position: LessonPosition;
  completedStepIds: ReadonlySet<string>;
  /** What became of the last mark of the step on screen, when it was not saved. */
  statusText: string | null;
  /** The step on screen is marked, and whether taking the mark back failed. */
  stepDone: boolean;
  undoNotSaved: boolean;
  fullVideo: boolean;
  canWatchRecording: boolean;
  lessonFinished: boolean;
  continueTo: { index: number; lesson: Lesson } | null;
  finishedBox: (box: HTMLDivElement) => void;
  onWatchRecording: () => void;
  onMarkComplete: (step: Step) => void;
  onUndo: (step: Step) => void;
  onOpenLesson: (index: number) => void;
  onBackToCourses: () => void;
}

export default function StepColumn(props: StepColumnProps) {
  const position = props.position;
  return (
    <section data-testid="step-column" class="self-paced-steps">
      <Show when={props.canWatchRecording}>
        <button type="button" class="focus-ring self-paced-watch" onClick={() => props.onWatchRecording()}>
          <Play size={14} />
          Watch recording
        </button>
      </Show>
      {/* Keyed on the step, so another step's video starts afresh. */}
      <Show when={props.fullVideo && position.viewedStep()} keyed>
        {(step) => <StepVideo video={step.video!} placement="full" />}
      </Show>
      <StepGuide
        steps={position.viewedSteps()}
        viewingStepIndex={position.viewedStepIndex()}
        allowedStepIndex={position.lastStepIndex()}
        viewedStep={position.viewedStep()}
        completedStepIds={props.completedStepIds}
        onGoToStep={position.goToStep}
        onGoBack={position.goBack}
        onGoNext={position.goNext}
        onMarkComplete={(step) => props.onMarkComplete(step)}
        canGoBack={position.viewedStepIndex() > 0}
        canGoNext={position.viewedStepIndex() < position.lastStepIndex()}
        statusText={props.statusText}
      />
      <Show when={props.stepDone && position.viewedStep()}>
        {(step) => (
          <div data-testid="step-done" class="self-paced-step-done">
            <CircleCheckBig size={13} color="var(--color-teal)" />
            <span>{props.undoNotSaved ? UNDO_NOT_SAVED_TEXT : 'You marked this step complete.'}</span>
            <button type="button" class="quiet-button focus-ring self-paced-undo" onClick={() => props.onUndo(step())}>
              Undo
            </button>
          </div>
        )}
      </Show>
      <Show when={props.lessonFinished}>
        <LessonFinished
          ref={props.finishedBox}
          lessonTitle={position.viewedLesson()?.title}
          next={props.continueTo}
          onContinue={props.onOpenLesson}
          onBackToCourses={props.onBackToCourses}
        />
      </Show>
    </section>
  );
}
