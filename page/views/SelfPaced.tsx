// A course worked through alone: every lesson open, steps marked complete with
// the progress kept in the back end, the student's terminal and the teaching
// assistant, and replays of lessons that were recorded live. The pieces are in
// components/self-paced/; this view reads the course and puts them together.
import { createEffect, createMemo, createResource, createSignal, Show } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import { isCourseOpen, studentAccess } from '../shell';
import { getCourse, getLessons } from '../modules/courses';
import { allStepsCompleted, completedStepIds, completionKey, courseProgressSummary } from '../modules/progress';
import HeaderButton from '../components/HeaderButton';
import ThemeSwitchButton from '../components/ThemeSwitchButton';
import CourseLoadError from '../components/CourseLoadError';
import { stepVideoPlacement } from '../components/StepVideo';
import ReplayControls, { PLAN_COLUMN_WIDTH, REPLAY_BAR_HEIGHT_PX } from '../components/ReplayControls';
import TeachingAssistantChat from '../components/TeachingAssistantChat';
import ChatDock from '../components/ChatDock';
import { createLessonPosition } from '../components/self-paced/lesson-position';
import { createProgressRecord } from '../components/self-paced/progress-record';
import { createStepMarks, NOT_SAVED_TEXT } from '../components/self-paced/step-marks';
import { createRecording } from '../components/self-paced/recording';
import PlanColumn from '../components/self-paced/PlanColumn';
import StepColumn from '../components/self-paced/StepColumn';
import TerminalColumn from '../components/self-paced/TerminalColumn';

export { NOT_SAVED_TEXT, UNDO_NOT_SAVED_TEXT } from '../components/self-paced/step-marks';

export default function SelfPaced() {
  const params = useParams<{ courseId: string }>();
  const navigate = useNavigate();
  const denied = createMemo(() => {
    const access = studentAccess();
    return access !== null && !isCourseOpen(access, params.courseId);
  });
  createEffect(() => {
    if (denied()) navigate('/', { replace: true });
  });
  return (
    <Show when={!denied()} fallback={<div class="splash">Redirecting…</div>}>
      {/* Another course in the same route starts a fresh view. */}
      <Show when={params.courseId} keyed>
        {(courseId) => <SelfPacedCourse courseId={courseId} />}
      </Show>
    </Show>
  );
}

const separator = <div class="header-separator" />;

function SelfPacedCourse(props: { courseId: string }) {
  const courseId = props.courseId;
  const navigate = useNavigate();

  // --- Course material: read once, again on "Try again".
  const [material, { refetch: readMaterialAgain }] = createResource(() =>
    Promise.all([getCourse(courseId), getLessons(courseId)]).then(
      ([course, lessons]) => ({ course, lessons }),
      (error) => {
        console.error('Course read failed:', error);
        throw error;
      },
    ),
  );
  // Read only once ready (a failed resource throws when read), through `latest`,
  // which leaves the page's Suspense boundary out of it.
  const loaded = () => (material.state === 'ready' ? material.latest : undefined);
  const course = () => loaded()?.course ?? null;
  const lessons = createMemo(() => loaded()?.lessons);

  const position = createLessonPosition(lessons);
  const { viewedLesson, viewedSteps, viewedStep, viewedLessonIndex } = position;
  const [ptyId, setPtyId] = createSignal<unknown>();
  const videoPlacement = () => stepVideoPlacement(viewedStep()?.video ?? null);

  const records = createProgressRecord(courseId, lessons);
  const progress = records.progress;
  const completedLessons = createMemo(() => progress()?.completed_lessons ?? []);
  const viewedCompletedStepIds = createMemo(() => completedStepIds(viewedLesson(), progress()));
  const summary = createMemo(() => courseProgressSummary(lessons() ?? [], progress()));
  const viewedLessonFinished = createMemo(() => {
    const lesson = viewedLesson();
    const record = progress();
    return lesson !== null && record !== null && allStepsCompleted(lesson, record);
  });
  /**
   * Where "Continue" leads from a finished lesson: the lesson after it, or,
   * from the last one, the first lesson still open; none when all are done.
   */
  const continueTo = createMemo(() => {
    const list = lessons() ?? [];
    const after = list[viewedLessonIndex() + 1];
    if (after) return { index: viewedLessonIndex() + 1, lesson: after };
    const open = summary().nextLesson;
    return open ? { index: list.indexOf(open), lesson: open } : null;
  });

  // Read out politely: marks, undos and finished lessons.
  const [announcement, setAnnouncement] = createSignal('');
  let finishedBox: HTMLDivElement | undefined;
  // The mark that finished the lesson: say so, and bring the way on into sight.
  const announceFinished = () => {
    const next = continueTo();
    setAnnouncement(
      next ? `Lesson complete. Next: ${next.lesson.title ?? 'the next lesson'}.` : 'Lesson complete. You have finished every lesson of this course.',
    );
    requestAnimationFrame(() => finishedBox?.scrollIntoView({ block: 'nearest' }));
  };

  const marks = createStepMarks({ courseId, records, viewedLesson, announce: setAnnouncement, onLessonFinished: announceFinished });
  const viewedStepKey = () => {
    const lesson = viewedLesson();
    const step = viewedStep();
    return lesson && typeof step?.step_id === 'string' ? completionKey(lesson.id, step.step_id) : null;
  };
  const viewedStepDone = () => {
    const step = viewedStep();
    return typeof step?.step_id === 'string' && viewedCompletedStepIds().has(step.step_id);
  };
  const statusText = () => {
    const key = viewedStepKey();
    return key !== null && marks.unsavedMarks().has(key) ? NOT_SAVED_TEXT : null;
  };

  const { hasRecording, replay, watchRecording, stopReplay } = createRecording(courseId, position);
  const selectLesson = (index: number) => {
    stopReplay();
    position.openLesson(index);
  };

  return (
    <div class="shell" style={{ position: 'relative' }}>
      <header class="lesson-header">
        <HeaderButton onClick={() => navigate('/')}>
          <ArrowLeft size={14} />
          Back
        </HeaderButton>
        {separator}
        <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'flex-shrink': 0, 'max-width': '280px', 'min-width': 0 }}>
          <GraduationCap size={15} color="var(--color-purple)" style={{ 'flex-shrink': 0 }} />
          <h1
            data-testid="course-title"
            style={{ margin: 0, 'font-size': '13px', 'font-weight': 600, overflow: 'hidden', 'text-overflow': 'ellipsis', 'white-space': 'nowrap' }}
          >
            {course()?.title || 'Course'}
          </h1>
        </div>
        {separator}
        <span data-testid="lesson-title" class="lesson-header-title">
          {viewedLesson()?.title ?? ''}
        </span>
        <ThemeSwitchButton />
        <span
          style={{
            display: 'inline-flex',
            'align-items': 'center',
            gap: '5px',
            padding: '3px 10px',
            'border-radius': '999px',
            border: '1px solid rgba(167,139,250,0.3)',
            background: 'rgba(167,139,250,0.08)',
            color: 'var(--color-purple)',
            'font-size': '11px',
            'font-weight': 600,
            'flex-shrink': 0,
          }}
        >
          <GraduationCap size={12} />
          Self-paced
        </span>
      </header>

      <ChatDock
        chat={(dock) => (
          <TeachingAssistantChat
            courseId={courseId}
            courseTitle={course()?.title ?? ''}
            activeLesson={viewedLesson()}
            ptyId={ptyId()}
            hideEscalate
            open={dock.open()}
            onOpenChange={dock.setOpen}
          />
        )}
      >
        <main data-testid="self-paced-main" class="self-paced-main">
          <div class="sr-only" role="status" aria-live="polite" data-testid="progress-announcement">
            {announcement()}
          </div>
          <Show when={material.state !== 'errored'} fallback={<CourseLoadError onRetry={() => void readMaterialAgain()} />}>
            {/* While a replay runs its bar lies along the bottom; the columns end above it. */}
            <div
              class="self-paced-work"
              data-replaying={replay() ? '' : undefined}
              style={{ '--plan-column-width': PLAN_COLUMN_WIDTH, '--replay-bar-height': `${REPLAY_BAR_HEIGHT_PX}px` }}
            >
              <PlanColumn
                lessons={lessons()}
                summary={summary()}
                viewedLessonIndex={viewedLessonIndex()}
                completedLessons={completedLessons()}
                stepCount={viewedSteps().length}
                stepsDone={viewedCompletedStepIds().size}
                onSelect={selectLesson}
              />
              <StepColumn
                position={position}
                completedStepIds={viewedCompletedStepIds()}
                statusText={statusText()}
                stepDone={viewedStepDone()}
                undoNotSaved={marks.unsavedUndos().has(viewedStepKey() ?? '')}
                fullVideo={videoPlacement() === 'full'}
                canWatchRecording={hasRecording() && !replay()}
                lessonFinished={viewedLessonFinished()}
                continueTo={continueTo()}
                finishedBox={(box) => (finishedBox = box)}
                onWatchRecording={() => void watchRecording()}
                onMarkComplete={(step) => void marks.markComplete(step)}
                onUndo={(step) => void marks.undoMark(step)}
                onOpenLesson={selectLesson}
                onBackToCourses={() => navigate('/')}
              />
              <TerminalColumn overlayVideoStep={videoPlacement() === 'overlay' && viewedStep()} replaying={replay() !== null} onPtyId={setPtyId} />
            </div>
          </Show>

          <Show when={replay()}>{(engine) => <ReplayControls replay={engine()} onExit={stopReplay} />}</Show>
        </main>
      </ChatDock>
    </div>
  );
}
