// A course worked through alone: every lesson open, steps marked complete with
// the progress kept in the back end, the student's terminal and the teaching
// assistant, and replays of lessons that were recorded live.
import { createEffect, createMemo, createSignal, on, onCleanup, Show, untrack, type JSX } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
import ArrowRight from 'lucide-solid/icons/arrow-right';
import CircleCheckBig from 'lucide-solid/icons/circle-check-big';
import Play from 'lucide-solid/icons/play';
import Terminal from 'lucide-solid/icons/terminal';
import { currentUser, isCourseOpen, studentAccess } from '../shell';
import { accessRetryDelay } from '../shell/signin';
import { getCourse, getLessons, getTimeline, type Course, type Lesson, type Step } from '../modules/courses';
import {
  allStepsCompleted,
  completedStepIds,
  completeLesson,
  completionKey,
  courseProgressSummary,
  ensureProgress,
  markStepComplete,
  unmarkStepComplete,
  type ProgressRecord,
} from '../modules/progress';
import { createTimelineReplay, isPlayableEntry, type TimelineReplay } from '../modules/timeline-replay';
import { setCodeSnippet } from '../modules/lesson-state';
import LessonPlanList from '../components/LessonPlanList';
import StepGuide from '../components/StepGuide';
import CodeSnippetPanel from '../components/CodeSnippetPanel';
import HeaderButton from '../components/HeaderButton';
import ThemeSwitchButton from '../components/ThemeSwitchButton';
import CourseLoadError from '../components/CourseLoadError';
import StepVideo, { stepVideoPlacement } from '../components/StepVideo';
import ReplayControls, { PLAN_COLUMN_WIDTH, REPLAY_BAR_HEIGHT_PX } from '../components/ReplayControls';
import TerminalPanel from '../components/TerminalPanel';
import TeachingAssistantChat from '../components/TeachingAssistantChat';
import ChatDock from '../components/ChatDock';

export const NOT_SAVED_TEXT = 'Not saved — try again';
export const UNDO_NOT_SAVED_TEXT = 'Not undone — try again';
// The step column gives way in narrow windows (or beside a wide chat): 34 % of the work's width.
const STEP_COLUMN = 'min(420px, 34cqw)';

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

type CourseMaterial =
  | { state: 'loading' }
  | { state: 'failed' }
  | { state: 'loaded'; course: Course | null; lessons: Lesson[] };

const separator = <div style={{ width: '1px', height: '20px', background: 'var(--color-border)', 'flex-shrink': 0 }} />;

const quietButton: JSX.CSSProperties = {
  display: 'flex',
  'align-items': 'center',
  gap: '6px',
  border: '1px solid var(--color-border)',
  'border-radius': '8px',
  background: 'none',
  color: 'var(--color-fg-muted)',
  cursor: 'pointer',
  'font-family': 'inherit',
  'font-size': '12px',
  'flex-shrink': 0,
};

const continueButton: JSX.CSSProperties = {
  display: 'flex',
  'align-items': 'center',
  'justify-content': 'center',
  gap: '6px',
  padding: '8px 12px',
  'border-radius': '8px',
  border: '1px solid var(--color-teal)',
  background: 'var(--color-teal)',
  color: '#0a0a0f',
  'font-family': 'inherit',
  'font-size': '13px',
  'font-weight': 600,
  cursor: 'pointer',
};

function SelfPacedCourse(props: { courseId: string }) {
  const courseId = props.courseId;
  const navigate = useNavigate();
  // Answers that arrive after the view closed (a recording, a failed write to
  // try again) start nothing.
  let viewClosed = false;

  // --- Course material: read once, again on "Try again".
  const [material, setMaterial] = createSignal<CourseMaterial>({ state: 'loading' });
  let materialRead = 0;
  const loadMaterial = () => {
    const read = ++materialRead;
    setMaterial({ state: 'loading' });
    Promise.all([getCourse(courseId), getLessons(courseId)]).then(
      ([course, lessons]) => {
        if (read === materialRead) setMaterial({ state: 'loaded', course, lessons });
      },
      (error) => {
        console.error('Course read failed:', error);
        if (read === materialRead) setMaterial({ state: 'failed' });
      },
    );
  };
  loadMaterial();

  const course = () => {
    const current = material();
    return current.state === 'loaded' ? current.course : null;
  };
  const lessons = createMemo(() => {
    const current = material();
    return current.state === 'loaded' ? current.lessons : undefined;
  });

  // --- Where the student is.
  const [viewedLessonIndex, setViewedLessonIndex] = createSignal(0);
  const [viewedStepIndex, setViewedStepIndex] = createSignal(0);
  const [ptyId, setPtyId] = createSignal<unknown>();
  const viewedLesson = createMemo(() => lessons()?.[viewedLessonIndex()] ?? null);
  const viewedSteps = createMemo<Step[]>(() => viewedLesson()?.steps ?? []);
  const lastStepIndex = () => viewedSteps().length - 1;
  const clampStep = (index: number) => Math.min(Math.max(index, 0), Math.max(lastStepIndex(), 0));
  const viewedStep = createMemo(() => (viewedSteps().length === 0 ? null : viewedSteps()[clampStep(viewedStepIndex())]));
  const stepVideo = () => viewedStep()?.video ?? null;
  const videoPlacement = () => stepVideoPlacement(stepVideo());

  const goToStep = (index: number) => {
    if (viewedSteps().length > 0) setViewedStepIndex(clampStep(index));
  };
  const goBack = () => {
    if (viewedStepIndex() > 0) setViewedStepIndex(viewedStepIndex() - 1);
  };
  const goNext = () => {
    if (viewedStepIndex() < lastStepIndex()) setViewedStepIndex(viewedStepIndex() + 1);
  };

  // --- Progress. A read that fails is tried again on the same back-off as the
  // access check (2 s, doubling, at most 30 s) for as long as the view is open.
  const [progress, setProgress] = createSignal<ProgressRecord | null>(null);
  let progressRead = 0;
  let progressFailures = 0;
  let progressRetry: ReturnType<typeof setTimeout> | undefined;
  let progressLoading: Promise<ProgressRecord | null> | null = null;
  const cancelProgressRetry = () => {
    clearTimeout(progressRetry);
    progressRetry = undefined;
  };
  /** Reads the record now (joining a read under way); null when it could not be read. */
  const loadProgress = (uid: string): Promise<ProgressRecord | null> => {
    if (progressLoading) return progressLoading;
    cancelProgressRetry();
    const read = progressRead;
    const loading = ensureProgress(uid, courseId).then(
      (record) => {
        if (read !== progressRead) return null;
        progressFailures = 0;
        setProgress(record);
        return record;
      },
      (error) => {
        console.error('Progress read failed:', error);
        if (read !== progressRead) return null;
        progressFailures += 1;
        progressRetry = setTimeout(() => void loadProgress(uid), accessRetryDelay(progressFailures));
        return null;
      },
    );
    progressLoading = loading;
    void loading.finally(() => {
      if (progressLoading === loading) progressLoading = null;
    });
    return loading;
  };
  createEffect(
    on(
      () => currentUser()?.uid,
      (uid) => {
        progressRead += 1;
        progressFailures = 0;
        progressLoading = null;
        cancelProgressRetry();
        setProgress(null);
        if (uid) void loadProgress(uid);
      },
    ),
  );
  onCleanup(() => {
    progressRead += 1;
    cancelProgressRetry();
  });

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

  // One write per lesson at a time, shared by marking and by the catch-up below.
  // The student has nothing to press for a lesson (its steps are all marked),
  // so a failed write is tried again on the same back-off while the view is open.
  const lessonsCompleting = new Map<string, Promise<void>>();
  const lessonRetries = new Map<string, { failures: number; timer?: ReturnType<typeof setTimeout> }>();
  onCleanup(() => {
    for (const retry of lessonRetries.values()) clearTimeout(retry.timer);
    lessonRetries.clear();
  });
  const completeLessonOnce = (uid: string, lessonId: string): Promise<void> => {
    const running = lessonsCompleting.get(lessonId);
    if (running) return running;
    const retry = lessonRetries.get(lessonId) ?? { failures: 0 };
    clearTimeout(retry.timer);
    const write = completeLesson(uid, courseId, lessonId)
      .then(
        () => {
          lessonRetries.delete(lessonId);
          setProgress((record) =>
            record && !record.completed_lessons.includes(lessonId)
              ? { ...record, completed_lessons: [...record.completed_lessons, lessonId] }
              : record,
          );
        },
        (error) => {
          console.error('Progress write failed:', error);
          if (viewClosed || currentUser()?.uid !== uid) return;
          retry.failures += 1;
          retry.timer = setTimeout(() => void completeLessonOnce(uid, lessonId), accessRetryDelay(retry.failures));
          lessonRetries.set(lessonId, retry);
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
    const uid = currentUser()?.uid;
    if (!list || !record || !uid) return;
    untrack(() => {
      for (const lesson of list) {
        if (allStepsCompleted(lesson, record) && !record.completed_lessons.includes(lesson.id)) completeLessonOnce(uid, lesson.id);
      }
    });
  });

  const [unsavedMarks, setUnsaved] = createKeySet();
  const marking = new Set<string>();

  const markComplete = async (step: Step) => {
    const uid = currentUser()?.uid;
    const lesson = viewedLesson();
    if (!uid || !lesson || typeof step.step_id !== 'string') return;
    const key = completionKey(lesson.id, step.step_id);
    if (marking.has(key)) return;
    marking.add(key);
    setUnsaved(key, false);
    try {
      // Without the record (its read failed so far) the mark first reads it:
      // the write needs it to exist, and the student pressed for a result.
      if (!progress() && !(await loadProgress(uid))) throw new Error('The progress record could not be read.');
      await markStepComplete(uid, courseId, lesson.id, step.step_id);
    } catch (error) {
      console.error('Progress write failed:', error);
      setUnsaved(key, true);
      return;
    } finally {
      marking.delete(key);
    }
    setProgress((record) =>
      record && { ...record, step_completions: { ...record.step_completions, [key]: { completed_at: null, notes: null } } },
    );
    if (allStepsCompleted(lesson, progress())) announceFinished();
    else setAnnouncement(`"${step.title ?? 'Step'}" marked complete.`);
    const record = progress();
    if (record && allStepsCompleted(lesson, record) && !record.completed_lessons.includes(lesson.id)) {
      await completeLessonOnce(uid, lesson.id);
    }
  };

  const [unsavedUndos, setUndoUnsaved] = createKeySet();

  // Takes a mark back: the step is open again, and so is its lesson.
  const undoMark = async (step: Step) => {
    const uid = currentUser()?.uid;
    const lesson = viewedLesson();
    if (!uid || !lesson || typeof step.step_id !== 'string') return;
    const key = completionKey(lesson.id, step.step_id);
    if (marking.has(key)) return;
    marking.add(key);
    setUndoUnsaved(key, false);
    try {
      // A completion of the lesson under way lands first, so the undo is the last word.
      await lessonsCompleting.get(lesson.id);
      await unmarkStepComplete(uid, courseId, lesson.id, step.step_id);
    } catch (error) {
      console.error('Progress write failed:', error);
      setUndoUnsaved(key, true);
      return;
    } finally {
      marking.delete(key);
    }
    setProgress((record) => {
      if (!record) return record;
      const { [key]: _undone, ...completions } = record.step_completions;
      return { ...record, step_completions: completions, completed_lessons: record.completed_lessons.filter((id) => id !== lesson.id) };
    });
    setAnnouncement(`"${step.title ?? 'Step'}" is no longer marked complete.`);
  };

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
    return key !== null && unsavedMarks().has(key) ? NOT_SAVED_TEXT : null;
  };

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

  // --- Recording and replay.
  const [hasRecording, setHasRecording] = createSignal(false);
  createEffect(
    on(viewedLesson, (lesson) => {
      setHasRecording(false);
      if (!lesson) return;
      getTimeline(courseId, lesson.id).then(
        (entries) => {
          // Only the answer for the lesson still on screen counts.
          if (viewedLesson() === lesson) setHasRecording(entries.some(isPlayableEntry));
        },
        (error) => console.error('Timeline read failed:', error),
      );
    }),
  );

  const [replay, setReplay] = createSignal<TimelineReplay | null>(null);
  let replayStarting = false;

  const stopReplay = () => {
    replay()?.destroy();
    setReplay(null);
  };

  const watchRecording = async () => {
    const lesson = viewedLesson();
    if (!lesson || replay() || replayStarting) return;
    replayStarting = true;
    let entries;
    try {
      entries = await getTimeline(courseId, lesson.id);
    } catch (error) {
      console.error('Timeline read failed:', error);
      return;
    } finally {
      replayStarting = false;
    }
    if (viewClosed || viewedLesson() !== lesson || replay() || entries.length === 0) return;
    const engine = createTimelineReplay(entries, {
      onCursorChange: (_lessonId, stepId) => {
        if (stepId === null) return;
        const index = viewedSteps().findIndex((step) => step.step_id === stepId);
        if (index >= 0) setViewedStepIndex(index);
      },
    });
    if (engine.entries.length === 0) {
      engine.destroy();
      return;
    }
    // The replay shows only the snippets it applies itself; what was there
    // before comes back when it ends.
    setCodeSnippet(null);
    setReplay(engine);
  };

  const selectLesson = (index: number) => {
    stopReplay();
    setViewedLessonIndex(index);
    setViewedStepIndex(0);
  };

  onCleanup(() => {
    viewClosed = true;
    stopReplay();
  });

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
        <main data-testid="self-paced-main" style={{ position: 'relative', flex: 1, 'min-height': 0, display: 'flex', 'flex-direction': 'column' }}>
          <div class="sr-only" role="status" aria-live="polite" data-testid="progress-announcement">
            {announcement()}
          </div>
          <Show when={material().state !== 'failed'} fallback={<CourseLoadError onRetry={loadMaterial} />}>
            {/* While a replay runs its bar lies along the bottom; the columns end above it. */}
            <div
              style={{
                flex: 1,
                display: 'flex',
                'min-height': 0,
                'padding-bottom': replay() ? `${REPLAY_BAR_HEIGHT_PX}px` : 0,
                'box-sizing': 'border-box',
              }}
            >
              <aside
                style={{
                  // Both columns give way in narrow windows so that the terminal keeps a usable width.
                  width: PLAN_COLUMN_WIDTH,
                  'flex-shrink': 0,
                  padding: '16px',
                  'overflow-y': 'auto',
                  'border-right': '1px solid var(--color-border)',
                  'box-sizing': 'border-box',
                }}
              >
                <section
                  data-testid="progress-box"
                  aria-labelledby="progress-heading"
                  style={{
                    padding: '12px',
                    'margin-bottom': '16px',
                    border: '1px solid var(--color-border)',
                    'border-radius': '10px',
                    background: 'var(--color-surface)',
                  }}
                >
                  {/* One display, each figure saying what it counts, so a marked step never reads as a contradiction. */}
                  <div style={{ display: 'flex', 'justify-content': 'space-between', 'align-items': 'baseline', 'margin-bottom': '8px' }}>
                    <h2
                      id="progress-heading"
                      style={{
                        margin: 0,
                        'font-size': '10px',
                        'font-weight': 600,
                        'text-transform': 'uppercase',
                        'letter-spacing': '0.05em',
                        color: 'var(--color-fg-muted)',
                      }}
                    >
                      Course progress
                    </h2>
                    <span data-testid="course-percent" style={{ 'font-size': '12px', 'font-weight': 600, color: 'var(--color-teal-text)' }}>
                      {summary().percent}%
                    </span>
                  </div>
                  <div
                    class="self-paced-progress-bar"
                    role="progressbar"
                    aria-label="Course progress"
                    aria-valuenow={summary().percent}
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuetext={`${summary().lessonsCompleted} of ${summary().lessonCount} lessons complete`}
                    style={{ height: '4px', 'border-radius': '2px', background: 'var(--color-border)', overflow: 'hidden' }}
                  >
                    <div style={{ width: `${summary().percent}%`, height: '100%', background: 'var(--color-teal)', transition: 'width 0.3s' }} />
                  </div>
                  <div data-testid="course-progress" style={{ 'margin-top': '8px', 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>
                    {summary().lessonsCompleted} of {summary().lessonCount} {summary().lessonCount === 1 ? 'lesson' : 'lessons'} complete
                  </div>
                  <Show when={viewedSteps().length > 0}>
                    <div data-testid="lesson-progress" style={{ 'margin-top': '2px', 'font-size': '11px', color: 'var(--color-fg-muted)' }}>
                      This lesson: {viewedCompletedStepIds().size} of {viewedSteps().length} {viewedSteps().length === 1 ? 'step' : 'steps'} done
                    </div>
                  </Show>
                </section>
                <LessonPlanList
                  lessons={lessons()}
                  viewingLessonIndex={viewedLessonIndex()}
                  completedLessons={completedLessons()}
                  onSelect={selectLesson}
                  allUnlocked
                />
              </aside>

              <section
                data-testid="step-column"
                style={{
                  width: STEP_COLUMN,
                  'flex-shrink': 0,
                  display: 'flex',
                  'flex-direction': 'column',
                  gap: '12px',
                  padding: '16px',
                  'overflow-y': 'auto',
                  background: 'var(--color-surface)',
                  'border-right': '1px solid var(--color-border)',
                  'box-sizing': 'border-box',
                }}
              >
                <Show when={hasRecording() && !replay()}>
                  <button
                    type="button"
                    class="focus-ring"
                    onClick={() => void watchRecording()}
                    style={{
                      width: '100%',
                      display: 'flex',
                      'align-items': 'center',
                      'justify-content': 'center',
                      gap: '8px',
                      padding: '9px 12px',
                      'border-radius': '10px',
                      border: '1px solid var(--color-purple)',
                      background: 'var(--color-purple)',
                      color: 'var(--color-on-purple)',
                      'font-size': '13px',
                      'font-weight': 600,
                      'font-family': 'inherit',
                      cursor: 'pointer',
                      'flex-shrink': 0,
                    }}
                  >
                    <Play size={14} />
                    Watch recording
                  </button>
                </Show>
                {/* Keyed on the step, so another step's video starts afresh. */}
                <Show when={videoPlacement() === 'full' && viewedStep()} keyed>
                  {(step) => <StepVideo video={step.video!} placement="full" />}
                </Show>
                <StepGuide
                  steps={viewedSteps()}
                  viewingStepIndex={viewedStepIndex()}
                  allowedStepIndex={lastStepIndex()}
                  viewedStep={viewedStep()}
                  completedStepIds={viewedCompletedStepIds()}
                  onGoToStep={goToStep}
                  onGoBack={goBack}
                  onGoNext={goNext}
                  onMarkComplete={(step) => void markComplete(step)}
                  canGoBack={viewedStepIndex() > 0}
                  canGoNext={viewedStepIndex() < lastStepIndex()}
                  statusText={statusText()}
                />
                <Show when={viewedStepDone() && viewedStep()}>
                  {(step) => (
                    <div data-testid="step-done" style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>
                      <CircleCheckBig size={13} color="var(--color-teal)" />
                      <span style={{ flex: 1 }}>
                        {unsavedUndos().has(viewedStepKey() ?? '') ? UNDO_NOT_SAVED_TEXT : 'You marked this step complete.'}
                      </span>
                      <button type="button" class="quiet-button focus-ring" onClick={() => void undoMark(step())} style={{ ...quietButton, padding: '4px 10px' }}>
                        Undo
                      </button>
                    </div>
                  )}
                </Show>
                <Show when={viewedLessonFinished()}>
                  <div
                    ref={finishedBox}
                    data-testid="lesson-finished"
                    style={{
                      display: 'flex',
                      'flex-direction': 'column',
                      gap: '10px',
                      padding: '14px',
                      'border-radius': '12px',
                      border: '1px solid var(--color-teal)',
                      background: 'var(--color-teal-dim)',
                      'flex-shrink': 0,
                    }}
                  >
                    <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'font-size': '14px', 'font-weight': 600 }}>
                      <CircleCheckBig size={16} color="var(--color-teal)" />
                      Lesson complete
                    </div>
                    <Show
                      when={continueTo()}
                      fallback={
                        <>
                          <div style={{ 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>You have finished every lesson of this course.</div>
                          <button type="button" class="focus-ring" onClick={() => navigate('/')} style={continueButton}>
                            Back to courses
                          </button>
                        </>
                      }
                    >
                      {(next) => (
                        <>
                          <div style={{ 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>
                            You finished “{viewedLesson()?.title ?? 'this lesson'}”.
                          </div>
                          <button type="button" class="focus-ring" onClick={() => selectLesson(next().index)} style={continueButton}>
                            Continue: {next().lesson.title || `Lesson ${next().index + 1}`}
                            <ArrowRight size={14} aria-hidden="true" />
                          </button>
                        </>
                      )}
                    </Show>
                  </div>
                </Show>
              </section>

              <section
                data-testid="terminal-column"
                style={{
                  flex: 1,
                  'min-width': 0,
                  position: 'relative',
                  display: 'flex',
                  'flex-direction': 'column',
                  background: '#0a0a0f',
                  overflow: 'hidden',
                }}
              >
                <Show when={videoPlacement() === 'overlay' && viewedStep()} keyed>
                  {(step) => (
                    <div style={{ padding: '12px', 'flex-shrink': 0, background: 'var(--color-bg)' }}>
                      <StepVideo video={step.video!} placement="overlay" />
                    </div>
                  )}
                </Show>
                <div
                  style={{
                    height: '36px',
                    'flex-shrink': 0,
                    display: 'flex',
                    'align-items': 'center',
                    gap: '8px',
                    padding: '0 12px',
                    background: 'var(--color-surface)',
                    'border-bottom': '1px solid var(--color-border)',
                    'border-top': '1px solid var(--color-border)',
                  }}
                >
                  <Terminal size={13} color="var(--color-teal)" />
                  <span style={{ 'font-size': '12px', 'font-weight': 600 }}>Terminal</span>
                  <span style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>Your local machine</span>
                </div>
                <div data-testid="terminal-slot" style={{ flex: 1, 'min-height': 0 }}>
                  <TerminalPanel onPtyId={setPtyId} />
                </div>
                {/* While a replay runs, the snippets it applies slide up over the terminal, as in the classroom. */}
                <Show when={replay()}>
                  <CodeSnippetPanel />
                </Show>
              </section>
            </div>
          </Show>

          <Show when={replay()}>{(engine) => <ReplayControls replay={engine()} onExit={stopReplay} />}</Show>
        </main>
      </ChatDock>
    </div>
  );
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
