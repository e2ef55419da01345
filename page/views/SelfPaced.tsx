// A course worked through alone: every lesson open, steps marked complete with
// the progress kept in the back end, the student's terminal and the teaching
// assistant, and replays of lessons that were recorded live.
import { createEffect, createMemo, createSignal, on, onCleanup, Show, untrack, type JSX } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import ArrowLeft from 'lucide-solid/icons/arrow-left';
import GraduationCap from 'lucide-solid/icons/graduation-cap';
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
  courseProgress,
  ensureProgress,
  lessonProgress,
  markStepComplete,
  type ProgressRecord,
} from '../modules/progress';
import { createTimelineReplay, isPlayableEntry, type TimelineReplay } from '../modules/timeline-replay';
import { setCodeSnippet } from '../modules/lesson-state';
import LessonPlanList from '../components/LessonPlanList';
import StepGuide from '../components/StepGuide';
import CodeSnippetPanel from '../components/CodeSnippetPanel';
import { LESSON_HEADER_BAR, LESSON_TITLE } from '../components/lesson-header-styles';
import ThemeSwitchButton from '../components/ThemeSwitchButton';
import CourseLoadError from '../components/CourseLoadError';
import StepVideo, { stepVideoPlacement } from '../components/StepVideo';
import ReplayControls, { PLAN_COLUMN_WIDTH, REPLAY_BAR_HEIGHT_PX } from '../components/ReplayControls';
import TerminalPanel from '../components/TerminalPanel';
import TeachingAssistantChat from '../components/TeachingAssistantChat';

export const NOT_SAVED_TEXT = 'Not saved — try again';
const CHAT_RIGHT_OFFSET_PX = 20;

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

const themeSwitch: JSX.CSSProperties = { ...quietButton, width: '32px', height: '32px', padding: 0, 'justify-content': 'center' };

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
  const viewedLessonProgress = () => lessonProgress(viewedLesson(), progress());
  const overallProgress = () => courseProgress(lessons()?.length, progress());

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

  const [unsavedMarks, setUnsavedMarks] = createSignal<ReadonlySet<string>>(new Set());
  const marking = new Set<string>();
  const setUnsaved = (key: string, unsaved: boolean) =>
    setUnsavedMarks((keys) => {
      const next = new Set(keys);
      if (unsaved) next.add(key);
      else next.delete(key);
      return next;
    });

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
    const record = progress();
    if (record && allStepsCompleted(lesson, record) && !record.completed_lessons.includes(lesson.id)) {
      await completeLessonOnce(uid, lesson.id);
    }
  };

  const statusText = () => {
    const lesson = viewedLesson();
    const step = viewedStep();
    if (!lesson || typeof step?.step_id !== 'string') return null;
    return unsavedMarks().has(completionKey(lesson.id, step.step_id)) ? NOT_SAVED_TEXT : null;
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
      <header style={LESSON_HEADER_BAR}>
        <button type="button" class="quiet-button focus-ring" onClick={() => navigate('/')} style={{ ...quietButton, padding: '5px 10px' }}>
          <ArrowLeft size={14} />
          Back
        </button>
        {separator}
        <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'flex-shrink': 0, 'max-width': '280px', 'min-width': 0 }}>
          <GraduationCap size={15} color="var(--color-purple)" style={{ 'flex-shrink': 0 }} />
          <span
            data-testid="course-title"
            style={{ 'font-size': '13px', 'font-weight': 600, overflow: 'hidden', 'text-overflow': 'ellipsis', 'white-space': 'nowrap' }}
          >
            {course()?.title || 'Course'}
          </span>
        </div>
        {separator}
        <span data-testid="lesson-title" style={LESSON_TITLE}>
          {viewedLesson()?.title ?? ''}
        </span>
        <div style={{ display: 'flex', 'align-items': 'center', gap: '8px', 'flex-shrink': 0 }}>
          <div
            class="self-paced-progress-bar"
            role="progressbar"
            aria-label="Course progress"
            aria-valuenow={overallProgress()}
            aria-valuemin={0}
            aria-valuemax={100}
            style={{ width: '80px', height: '4px', 'border-radius': '2px', background: 'var(--color-border)', overflow: 'hidden' }}
          >
            <div
              style={{
                width: `${overallProgress()}%`,
                height: '100%',
                background: 'var(--color-teal)',
                transition: 'width 0.3s',
              }}
            />
          </div>
          <span data-testid="course-progress" style={{ 'font-size': '11px', color: 'var(--color-fg-secondary)', 'min-width': '32px' }}>
            {overallProgress()}%
          </span>
        </div>
        <ThemeSwitchButton style={themeSwitch} />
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
            <div
              data-testid="lesson-progress-box"
              style={{
                padding: '12px',
                'margin-bottom': '16px',
                border: '1px solid var(--color-border)',
                'border-radius': '10px',
                background: 'var(--color-surface)',
              }}
            >
              <div style={{ display: 'flex', 'justify-content': 'space-between', 'align-items': 'baseline', 'margin-bottom': '8px' }}>
                <span
                  style={{
                    'font-size': '10px',
                    'text-transform': 'uppercase',
                    'letter-spacing': '0.05em',
                    color: 'var(--color-fg-muted)',
                  }}
                >
                  Lesson progress
                </span>
                <span data-testid="lesson-progress" style={{ 'font-size': '12px', 'font-weight': 600, color: 'var(--color-teal-text)' }}>
                  {viewedLessonProgress()}%
                </span>
              </div>
              <div style={{ height: '3px', 'border-radius': '2px', background: 'var(--color-border)', overflow: 'hidden' }}>
                <div
                  style={{ width: `${viewedLessonProgress()}%`, height: '100%', background: 'var(--color-teal)', transition: 'width 0.3s' }}
                />
              </div>
            </div>
            <LessonPlanList
              lessons={lessons()}
              viewingLessonIndex={viewedLessonIndex()}
              completedLessons={completedLessons()}
              onSelect={selectLesson}
              allUnlocked
            />
          </aside>

          <section
            style={{
              width: 'min(420px, 34vw)',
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
      <TeachingAssistantChat
        courseId={courseId}
        courseTitle={course()?.title ?? ''}
        activeLesson={viewedLesson()}
        ptyId={ptyId()}
        hideEscalate
        rightOffset={CHAT_RIGHT_OFFSET_PX}
      />
    </div>
  );
}
