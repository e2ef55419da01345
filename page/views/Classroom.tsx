// The live class of one course: a waiting screen until the instructor goes
// live, then the stream, the lesson plan and steps kept in step with the
// instructor, the student's terminal, pushed snippets and step videos, and the
// teaching-assistant chat.
import { createEffect, createMemo, createSignal, Match, on, onCleanup, Show, Switch, untrack, type JSX } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import TerminalIcon from 'lucide-solid/icons/terminal';
import { currentUser, isCourseOpen, studentAccess } from '../shell';
import { getCourse, getLessons, type Course, type Lesson, type Step } from '../modules/courses';
import { subscribeToBroadcast, subscribeToSession, type LiveSession, type Unsubscribe } from '../modules/broadcast';
import {
  cursor as pushedCursor,
  dispatchAction,
  layoutMode,
  parseCursor,
  setLayoutMode,
  setStepVideo,
  stepVideo,
  type StepVideoRecord,
} from '../modules/lesson-state';
import {
  allowedStepIndex as allowedStep,
  followLiveCursor,
  followPushedCursor,
  goToStep,
  isBehindLive,
  selectLesson as positionForLesson,
  type ViewedPosition,
} from '../modules/classroom-position';
import { subscribeToConnection } from '../modules/connection';
import { resendPendingQuestions } from '../modules/questions';
import ClassroomHeader from '../components/classroom/ClassroomHeader';
import WaitingScreen from '../components/classroom/WaitingScreen';
import StreamPlayer, { SMALL_PLAYER } from '../components/classroom/StreamPlayer';
import ClassroomStepVideo from '../components/ClassroomStepVideo';
import CourseLoadError from '../components/CourseLoadError';
import LessonPlanList from '../components/LessonPlanList';
import StepGuide from '../components/StepGuide';
import CodeSnippetPanel from '../components/CodeSnippetPanel';
import TerminalPanel from '../components/TerminalPanel';
import TeachingAssistantChat from '../components/TeachingAssistantChat';
import ChatDock from '../components/ChatDock';
import { useStepKeys } from '../components/classroom/step-keys';

const SIDE_COLUMN = 260;
// The step column gives way in narrow windows (or beside a wide chat) so that
// the terminal keeps a usable width: 34 % of the work's width, not the window's.
const STEP_COLUMN = 'min(420px, 34cqw)';
// The floating step video keeps to the work's right edge: the chat has a
// column of its own beside the work, so nothing else floats there.
const FLOATING_RIGHT_STREAM = 20;
const FLOATING_RIGHT_PANELS = 20;
const BASE_FONT_SIZE = 14;

type Load<T> = { state: 'loading' } | { state: 'failed' } | { state: 'loaded'; value: T };

const sameVideo = (a: StepVideoRecord | null, b: StepVideoRecord | null) =>
  a === b || (a !== null && b !== null && a.url === b.url && a.placement === b.placement && a.title === b.title);

/** The left column of the panel layouts: the small player's slot above `children`. */
function SideColumn(props: { testId: string; children: JSX.Element }) {
  return (
    <div
      data-testid={props.testId}
      style={{
        width: `${SIDE_COLUMN}px`,
        'flex-shrink': 0,
        display: 'flex',
        'flex-direction': 'column',
        'border-right': '1px solid var(--color-border)',
      }}
    >
      {/* The small player shows through this slot. */}
      <div style={{ height: `${SMALL_PLAYER.height}px`, 'flex-shrink': 0 }} />
      {props.children}
    </div>
  );
}

export default function Classroom() {
  const params = useParams<{ courseId: string }>();
  const navigate = useNavigate();
  // The route's component is kept when only the parameter changes; the view
  // belongs to one course, so read it once.
  const courseId = untrack(() => params.courseId);
  const leave = () => navigate('/');

  // Access: a course that is not open to the student sends them back.
  const refused = createMemo(() => {
    const access = studentAccess();
    return access !== null && !isCourseOpen(access, courseId);
  });
  createEffect(() => {
    if (refused()) navigate('/', { replace: true });
  });

  // Course material, read once; "Try again" reads it again.
  const [course, setCourse] = createSignal<Load<Course | null>>({ state: 'loading' });
  const [lessonList, setLessonList] = createSignal<Load<Lesson[]>>({ state: 'loading' });
  const load = () => {
    if (course().state !== 'loaded') {
      setCourse({ state: 'loading' });
      getCourse(courseId).then(
        (value) => setCourse({ state: 'loaded', value }),
        (error) => {
          console.error('Course read failed:', error);
          setCourse({ state: 'failed' });
        },
      );
    }
    if (lessonList().state !== 'loaded') {
      setLessonList({ state: 'loading' });
      getLessons(courseId).then(
        (value) => setLessonList({ state: 'loaded', value }),
        (error) => {
          console.error('Lesson list read failed:', error);
          setLessonList({ state: 'failed' });
        },
      );
    }
  };
  load();
  const loadFailed = () => course().state === 'failed' || lessonList().state === 'failed';
  const courseRecord = () => {
    const c = course();
    return c.state === 'loaded' ? c.value : null;
  };
  const lessons = createMemo(() => {
    const l = lessonList();
    return l.state === 'loaded' ? l.value : null;
  });

  // The session and the live cursor.
  const [session, setSession] = createSignal<LiveSession | null>(null);
  const live = () => session()?.live === true;
  const liveCursor = () => session()?.cursor ?? null;
  const liveLessonIndex = () => {
    const c = liveCursor();
    return c === null ? 0 : parseCursor(c).lesson;
  };
  const liveStepIndex = () => {
    const c = liveCursor();
    return c === null ? 0 : parseCursor(c).step;
  };

  // Every session value renews the broadcast subscription of the lesson being
  // taught, which applies the lesson's current record again.
  let stopBroadcast: Unsubscribe | undefined;
  const stopSession = subscribeToSession(courseId, (value) => {
    stopBroadcast?.();
    stopBroadcast = undefined;
    setSession(value);
    if (value.activeLessonId) stopBroadcast = subscribeToBroadcast(courseId, value.activeLessonId, dispatchAction);
  });
  onCleanup(() => {
    stopSession();
    stopBroadcast?.();
  });

  const [reconnecting, setReconnecting] = createSignal(false);
  onCleanup(subscribeToConnection(setReconnecting));
  // Questions an earlier run asked but closed before the back end had them.
  const student = untrack(currentUser);
  if (student) void resendPendingQuestions(student.uid);

  // Where the student is looking.
  const [viewed, setViewed] = createSignal<ViewedPosition>({ lesson: 0, step: 0 });
  const [highestSeenLesson, setHighestSeenLesson] = createSignal(-1);
  let previousLiveCursor: string | null = null;

  // Without a cursor the class is on lesson 0, which is then open.
  createEffect(() => {
    if (live() && liveLessonIndex() > highestSeenLesson()) setHighestSeenLesson(liveLessonIndex());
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
  const allowedStepIndex = () => allowedStep(viewedSteps(), viewingLiveLesson(), live(), liveStepIndex());
  const viewedStep = (): Step | null => {
    const steps = viewedSteps();
    if (steps.length === 0) return null;
    return steps[Math.min(Math.max(viewed().step, 0), steps.length - 1)];
  };
  const behindLive = () => isBehindLive(viewed(), liveCursor(), live());
  const canGoBack = () => viewed().step > 0;
  const canGoForward = () => viewed().step < allowedStepIndex();
  const liveLesson = (): Lesson | undefined => lessons()?.[liveLessonIndex()];

  const [fontSize, setFontSize] = createSignal(BASE_FONT_SIZE);
  const zoom = () => fontSize() / BASE_FONT_SIZE;

  const selectLesson = (index: number) => setViewed(positionForLesson(index, live(), liveLessonIndex(), liveStepIndex()));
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

  const statusText = () => {
    if (!live() || !viewingLiveLesson()) return null;
    return behindLive() ? `Instructor is on step ${liveStepIndex() + 1}` : 'You are on the live step';
  };

  // The live stream.
  const [streamId, setStreamId] = createSignal<string | null>(null);
  const [streamReloads, setStreamReloads] = createSignal(0);
  createEffect(
    on(session, (value) => {
      if (!value?.live) setStreamId(null);
      else if (value.stream_id) setStreamId(value.stream_id);
    }),
  );
  // A step video that closes over the stream restarts the stream.
  createEffect(
    on(stepVideo, (video, before) => {
      if (before && !video && untrack(streamId) !== null) setStreamReloads((n) => n + 1);
    }),
  );
  // A step video is rebuilt when a different one arrives, not when the same
  // record is applied again (as every session value does).
  const shownVideo = createMemo(() => stepVideo(), null, { equals: sameVideo });

  const streamLayout = () => layoutMode() === 'vibe_coding';
  const floatingRight = () => (streamLayout() ? FLOATING_RIGHT_STREAM : FLOATING_RIGHT_PANELS);

  // One terminal session for the whole visit: started the first time the
  // terminal column is shown, hidden (still running and drained) in the
  // stream layout and while waiting, killed only when the view closes.
  const [terminalStarted, setTerminalStarted] = createSignal(false);
  createEffect(() => {
    if (live() && !streamLayout()) setTerminalStarted(true);
  });
  const [ptyId, setPtyId] = createSignal<unknown>(null);
  // Hidden while waiting and in the stream layout; the panel then takes no
  // input and the focus it had moves to the view itself.
  const terminalHidden = () => !live() || streamLayout();
  let classroomRoot!: HTMLDivElement;

  // The class shell is built at the first live value and kept, hidden while
  // waiting, so that the terminal and the chat's conversation survive a pause.
  const [shellBuilt, setShellBuilt] = createSignal(false);
  createEffect(() => {
    if (live()) setShellBuilt(true);
  });

  let terminalColumn: HTMLDivElement | undefined;
  useStepKeys({
    enabled: () => live() && !streamLayout(),
    insideTerminal: (target) => terminalColumn?.contains(target) ?? false,
    back,
    next,
  });

  const courseTitle = () => courseRecord()?.title;

  return (
    <Show when={!refused()} fallback={<div class="splash">Redirecting…</div>}>
      <div
        ref={classroomRoot}
        data-testid="classroom"
        tabIndex={-1}
        style={{ position: 'relative', width: '100vw', height: '100vh', overflow: 'hidden', outline: 'none' }}
      >
        <Show when={!live()}>
          <Show
            when={!loadFailed()}
            fallback={
              <div style={{ position: 'absolute', inset: 0, 'z-index': 60, background: 'var(--color-bg)' }}>
                <CourseLoadError onRetry={load} />
              </div>
            }
          >
            <WaitingScreen courseTitle={courseTitle()} onLeave={leave} />
          </Show>
        </Show>
        <Show when={shellBuilt()}>
          <div
            class="shell"
            data-testid="class-shell"
            aria-hidden={live() ? undefined : 'true'}
            style={{ visibility: live() ? 'visible' : 'hidden' }}
          >
            <ClassroomHeader
              courseTitle={courseTitle() || 'Live Class'}
              lessonTitle={viewedLesson()?.title ?? ''}
              fontSize={fontSize()}
              onFontSize={setFontSize}
              live={live()}
              reconnecting={reconnecting()}
              layoutMode={layoutMode()}
              onLayout={setLayoutMode}
              onLeave={leave}
            />
            <ChatDock
              chat={(dock) => (
                <TeachingAssistantChat
                  courseId={courseId}
                  courseTitle={courseTitle() ?? ''}
                  activeLesson={liveLesson() ?? null}
                  ptyId={ptyId()}
                  escalationLessonId={session()?.activeLessonId ?? 'unknown'}
                  open={dock.open()}
                  onOpenChange={dock.setOpen}
                />
              )}
            >
              <div
                data-testid="class-area"
                data-layout={layoutMode()}
                style={{ position: 'relative', flex: 1, 'min-height': 0, background: '#0a0a0f' }}
              >
                <StreamPlayer
                  streamId={live() ? streamId() : null}
                  reloadCount={streamReloads()}
                  fullSize={streamLayout()}
                  raised={!streamLayout() && layoutMode() !== 'lesson_view' && layoutMode() !== 'focus_terminal'}
                />
                <div
                  data-testid="panels"
                  style={{
                    position: 'absolute',
                    inset: 0,
                    'z-index': 10,
                    display: 'flex',
                    // Hidden, not removed: the terminal keeps its session and size.
                    visibility: streamLayout() ? 'hidden' : undefined,
                  }}
                >
                  <Switch>
                    <Match when={layoutMode() === 'lesson_view'}>
                      <SideColumn testId="lesson-column">
                        <div
                          style={{
                            flex: 1,
                            'overflow-y': 'auto',
                            padding: '14px 10px',
                            'min-height': 0,
                            background: 'var(--color-surface)',
                          }}
                        >
                          <LessonPlanList
                            lessons={lessons()}
                            viewingLessonIndex={viewed().lesson}
                            instructorLessonIndex={liveLessonIndex()}
                            maxSeenLessonIndex={highestSeenLesson()}
                            onSelect={selectLesson}
                            zoom={zoom()}
                          />
                        </div>
                      </SideColumn>
                      <div
                        data-testid="step-column"
                        style={{
                          width: STEP_COLUMN,
                          'flex-shrink': 0,
                          'overflow-y': 'auto',
                          padding: '16px',
                          'box-sizing': 'border-box',
                          background: 'var(--color-bg)',
                          'border-right': '1px solid var(--color-border)',
                        }}
                      >
                        <Show when={!loadFailed()} fallback={<CourseLoadError onRetry={load} />}>
                          <StepGuide
                            steps={viewedSteps()}
                            viewingStepIndex={viewed().step}
                            allowedStepIndex={allowedStepIndex()}
                            viewedStep={viewedStep()}
                            onGoToStep={stepTo}
                            onGoBack={back}
                            onGoNext={next}
                            canGoBack={canGoBack()}
                            canGoNext={canGoForward()}
                            isLiveMode={live() && viewingLiveLesson()}
                            isBehindLiveStep={live() && viewingLiveLesson() && behindLive()}
                            showReturnToLive={behindLive()}
                            onReturnToLive={returnToLive}
                            statusText={statusText()}
                            zoom={zoom()}
                          />
                        </Show>
                      </div>
                    </Match>
                    <Match when={layoutMode() === 'focus_terminal'}>
                      <SideColumn testId="side-column">
                        <div style={{ flex: 1, background: 'var(--color-surface)' }} />
                      </SideColumn>
                    </Match>
                  </Switch>
                  <div
                    ref={terminalColumn}
                    data-testid="terminal-column"
                    style={{ position: 'relative', flex: 1, 'min-width': 0, display: 'flex', 'flex-direction': 'column' }}
                  >
                    <div
                      style={{
                        height: '34px',
                        'flex-shrink': 0,
                        display: 'flex',
                        'align-items': 'center',
                        gap: '8px',
                        padding: '0 12px',
                        background: 'var(--color-surface)',
                        'border-bottom': '1px solid var(--color-border)',
                      }}
                    >
                      <TerminalIcon size={13} color="var(--color-teal)" />
                      <span style={{ 'font-size': '12px', 'font-weight': 600 }}>Terminal</span>
                      <span style={{ 'font-size': '11px', color: 'var(--color-fg-muted)' }}>Your local machine</span>
                    </div>
                    <div style={{ flex: 1, 'min-height': 0, position: 'relative' }}>
                      <Show when={terminalStarted()}>
                        <TerminalPanel
                          onPtyId={(id) => setPtyId(() => id ?? null)}
                          hidden={terminalHidden()}
                          releaseFocus={() => classroomRoot.focus({ preventScroll: true })}
                        />
                      </Show>
                    </div>
                    <CodeSnippetPanel />
                  </div>
                </div>
                <Show when={live() && shownVideo()} keyed>
                  {(video) => <ClassroomStepVideo video={video} rightOffset={floatingRight()} />}
                </Show>
              </div>
            </ChatDock>
          </div>
        </Show>
      </div>
    </Show>
  );
}
