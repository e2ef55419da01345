// The live class of one course: a waiting screen until the instructor goes
// live, then the stream, the lesson plan and steps kept in step with the
// instructor, the student's terminal, pushed snippets and step videos, and the
// teaching-assistant chat.
import { createEffect, createMemo, createSignal, Match, on, onCleanup, Show, Switch, untrack, type JSX } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import TerminalIcon from 'lucide-solid/icons/terminal';
import Eye from 'lucide-solid/icons/eye';
import { currentUser, isCourseOpen, studentAccess } from '../shell';
import { getCourse, getLessons, type Course, type Lesson, type Step } from '../modules/courses';
import { subscribeToBroadcast, subscribeToSession, type LiveSession, type Unsubscribe } from '../modules/broadcast';
import {
  codeSnippet,
  cursor as pushedCursor,
  dispatchAction,
  layoutMode,
  parseCursor,
  setCodeSnippet,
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
import { createSnippetHistory } from '../modules/snippet-history';
import ClassroomHeader from '../components/classroom/ClassroomHeader';
import WaitingScreen, { JoiningScreen } from '../components/classroom/WaitingScreen';
import ClassEndedBar from '../components/classroom/ClassEndedBar';
import CurrentStepCard from '../components/classroom/CurrentStepCard';
import StreamPlayer, { SMALL_PLAYER, STREAM_VOLUME_BAR_HEIGHT } from '../components/classroom/StreamPlayer';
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
function SideColumn(props: { testId: string; playerSlot: boolean; children: JSX.Element }) {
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
      {/* The small player shows through this slot; without a stream the column starts at the top. */}
      <Show when={props.playerSlot}>
        <div style={{ height: `${SMALL_PLAYER.height}px`, 'flex-shrink': 0 }} />
      </Show>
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
  // Until the first session value nobody knows whether the class is on.
  const sessionKnown = () => session() !== null;
  const liveCursor = () => session()?.cursor ?? null;

  // The class shell is built at the first live value and kept, so that the
  // terminal and the chat's conversation outlive the class.
  const [shellBuilt, setShellBuilt] = createSignal(false);
  createEffect(() => {
    if (live()) setShellBuilt(true);
  });
  // A class that was live during this visit and stopped has ended: its steps,
  // snippets, chat and the student's terminal stay readable until they leave,
  // and it opens again by itself should the instructor go live once more.
  const ended = () => shellBuilt() && sessionKnown() && !live();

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

  // Looking anywhere but the instructor's step while the class is live. Not
  // while the lessons load: the view has not yet moved to the live step then.
  const reviewing = () =>
    live() &&
    lessons() !== null &&
    liveCursor() !== null &&
    (viewed().lesson !== liveLessonIndex() || viewed().step < liveStepIndex());
  const reviewingText = () => {
    const lesson = liveLesson()?.title;
    const where = `step ${liveStepIndex() + 1}`;
    return lesson ? `The class is on ${lesson}, ${where}.` : `The class is on ${where}.`;
  };

  // Every snippet pushed during the visit, newest first, kept across a reload.
  const snippets = createSnippetHistory(courseId);
  createEffect(
    on(codeSnippet, (snippet) => {
      if (snippet) snippets.add(snippet);
    }),
  );
  const showLatestSnippet = () => {
    const newest = snippets.entries()[0];
    if (newest) setCodeSnippet({ code: newest.code, ...(newest.language !== undefined ? { language: newest.language } : {}) });
  };

  // Told politely to assistive technology: a class starting or ending, a new
  // snippet. Cleared first, so that the same words twice are told twice.
  const [announcement, setAnnouncement] = createSignal('');
  let announceTimer: ReturnType<typeof setTimeout> | undefined;
  const announce = (text: string) => {
    setAnnouncement('');
    clearTimeout(announceTimer);
    announceTimer = setTimeout(() => setAnnouncement(text), 100);
  };
  onCleanup(() => clearTimeout(announceTimer));
  createEffect(
    on(
      live,
      (now, before) => {
        if (now && !before) announce('Class started');
        else if (!now && before) announce('Class ended');
      },
      { defer: true },
    ),
  );
  createEffect(
    on(
      () => snippets.entries()[0]?.id,
      (id, before) => {
        if (id !== undefined && id !== before) announce('New code from the instructor');
      },
      { defer: true },
    ),
  );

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

  // After the class the stream is gone; its layout shows the lesson instead.
  const shownLayout = () => (ended() && layoutMode() === 'vibe_coding' ? 'lesson_view' : layoutMode());
  const streamLayout = () => shownLayout() === 'vibe_coding';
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
  const terminalHidden = () => !(live() || ended()) || streamLayout();
  let classroomRoot!: HTMLDivElement;


  let terminalColumn: HTMLDivElement | undefined;
  useStepKeys({
    enabled: () => live() && !streamLayout(),
    insideTerminal: (target) => terminalColumn?.contains(target) ?? false,
    back,
    next,
  });

  const courseTitle = () => courseRecord()?.title;

  // Where the student's keyboard focus is in the terminal: the way out is shown then.
  const [terminalFocused, setTerminalFocused] = createSignal(false);

  return (
    <Show when={!refused()} fallback={<div class="splash">Redirecting…</div>}>
      <div
        ref={classroomRoot}
        data-testid="classroom"
        tabIndex={-1}
        style={{
          position: 'relative',
          width: '100vw',
          height: '100vh',
          overflow: 'hidden',
          outline: 'none',
          '--lesson-zoom': String(zoom()),
        }}
      >
        <div role="status" aria-live="polite" class="sr-only" data-testid="classroom-announcer">
          {announcement()}
        </div>
        <Show when={!live() && !ended()}>
          <Show
            when={!loadFailed()}
            fallback={
              <main style={{ position: 'absolute', inset: 0, 'z-index': 60, background: 'var(--color-bg)' }}>
                <CourseLoadError onRetry={load} />
              </main>
            }
          >
            <Show when={sessionKnown()} fallback={<JoiningScreen />}>
              <WaitingScreen courseTitle={courseTitle()} loading={course().state === 'loading'} onLeave={leave} />
            </Show>
          </Show>
        </Show>
        <Show when={shellBuilt()}>
          <div
            class="shell"
            data-testid="class-shell"
            aria-hidden={live() || ended() ? undefined : 'true'}
            style={{ visibility: live() || ended() ? 'visible' : 'hidden' }}
          >
            <ClassroomHeader
              courseTitle={courseTitle() || (course().state === 'loading' ? null : 'Live Class')}
              lessonTitle={viewedLesson()?.title ?? ''}
              fontSize={fontSize()}
              onFontSize={setFontSize}
              live={live()}
              reconnecting={reconnecting()}
              layoutMode={shownLayout()}
              onLayout={setLayoutMode}
              onLeave={leave}
              snippetCount={snippets.entries().length}
              unseenSnippets={snippets.entries().filter((entry) => !entry.seen).length}
              snippetShown={codeSnippet() !== null}
              onShowSnippets={showLatestSnippet}
            />
            <ChatDock
              chat={(dock) => (
                <TeachingAssistantChat
                  courseId={courseId}
                  courseTitle={courseTitle() ?? ''}
                  activeLesson={(live() ? liveLesson() : viewedLesson()) ?? null}
                  ptyId={ptyId()}
                  escalationLessonId={session()?.activeLessonId ?? 'unknown'}
                  open={dock.open()}
                  onOpenChange={dock.setOpen}
                />
              )}
            >
              <main
                aria-label={courseTitle() ? `${courseTitle()} class` : 'Class'}
                style={{ display: 'flex', 'flex-direction': 'column', flex: 1, 'min-width': 0 }}
              >
                <Show when={ended()}>
                  <ClassEndedBar onLeave={leave} />
                </Show>
                <div
                  data-testid="class-area"
                  data-layout={shownLayout()}
                  style={{ position: 'relative', flex: 1, 'min-height': 0, background: '#0a0a0f' }}
                >
                  <StreamPlayer
                    streamId={live() ? streamId() : null}
                    reloadCount={streamReloads()}
                    fullSize={streamLayout()}
                    raised={!streamLayout() && shownLayout() !== 'lesson_view' && shownLayout() !== 'focus_terminal'}
                  />
                  {/* The stream layout has no terminal column: the snippets come up over the
                      stream, above its volume bar, which stays in reach. */}
                  <Show when={streamLayout()}>
                    <div
                      data-testid="stream-snippet-area"
                      style={{
                        position: 'absolute',
                        inset: `0 0 ${STREAM_VOLUME_BAR_HEIGHT}px 0`,
                        'z-index': 25,
                        overflow: 'hidden',
                        'pointer-events': 'none',
                      }}
                    >
                      <div style={{ position: 'absolute', inset: 0, 'pointer-events': 'none' }}>
                        <div style={{ 'pointer-events': 'auto' }}>
                          <CodeSnippetPanel history={snippets} />
                        </div>
                      </div>
                    </div>
                  </Show>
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
                      <Match when={shownLayout() === 'lesson_view'}>
                        <SideColumn testId="lesson-column" playerSlot={live() && streamId() !== null}>
                          <nav
                            aria-label="Lesson plan"
                            class="lesson-text"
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
                              instructorLessonIndex={live() ? liveLessonIndex() : undefined}
                              liveMarker
                              maxSeenLessonIndex={highestSeenLesson()}
                              onSelect={selectLesson}
                            />
                          </nav>
                        </SideColumn>
                        <section
                          aria-label="Step guide"
                          data-testid="step-column"
                          style={{
                            width: STEP_COLUMN,
                            'flex-shrink': 0,
                            display: 'flex',
                            'flex-direction': 'column',
                            background: 'var(--color-bg)',
                            'border-right': '1px solid var(--color-border)',
                          }}
                        >
                          <Show when={reviewing()}>
                            <div class="review-bar" data-testid="review-bar">
                              <Eye size={13} aria-hidden="true" style={{ 'flex-shrink': 0 }} />
                              <span style={{ flex: 1, 'min-width': 0 }}>
                                <strong>You're reviewing</strong> · {reviewingText()}
                              </span>
                              <button type="button" class="review-bar-button focus-ring" onClick={returnToLive}>
                                Return to live
                              </button>
                            </div>
                          </Show>
                          <div class="lesson-text" style={{ flex: 1, 'min-height': 0, 'overflow-y': 'auto', padding: '16px', 'box-sizing': 'border-box' }}>
                            <Show when={!loadFailed()} fallback={<CourseLoadError onRetry={load} />}>
                              <StepGuide
                                loading={lessons() === null}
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
                                liveStepIndex={live() && liveCursor() !== null && viewingLiveLesson() ? liveStepIndex() : undefined}
                                statusText={statusText()}
                              />
                            </Show>
                          </div>
                        </section>
                      </Match>
                      <Match when={shownLayout() === 'focus_terminal'}>
                        <SideColumn testId="side-column" playerSlot={live() && streamId() !== null}>
                          {/* The step being followed, so the column under the player is not left empty. */}
                          <section aria-label="Current step" class="lesson-text" style={{ flex: 1, 'min-height': 0, 'overflow-y': 'auto', background: 'var(--color-surface)' }}>
                            <CurrentStepCard
                              step={viewedStep()}
                              number={viewed().step + 1}
                              total={viewedSteps().length}
                              loading={lessons() === null}
                              canGoBack={canGoBack()}
                              canGoNext={canGoForward()}
                              onGoBack={back}
                              onGoNext={next}
                            />
                          </section>
                        </SideColumn>
                      </Match>
                    </Switch>
                    <section
                      ref={terminalColumn}
                      aria-label="Terminal"
                      data-testid="terminal-column"
                      onFocusIn={(event) => setTerminalFocused(!!(event.target as Element).closest?.('.xterm'))}
                      onFocusOut={() => setTerminalFocused(false)}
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
                        <Show when={terminalFocused()}>
                          {/* The terminal keeps Tab for the shell; this is the way out. */}
                          <span data-testid="terminal-leave-hint" class="key-hint" aria-hidden="true">
                            <kbd>Esc</kbd> then <kbd>Tab</kbd> leaves the terminal
                          </span>
                        </Show>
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
                      <Show when={!streamLayout()}>
                        <CodeSnippetPanel history={snippets} />
                      </Show>
                    </section>
                  </div>
                  <Show when={live() && shownVideo()} keyed>
                    {(video) => <ClassroomStepVideo video={video} rightOffset={floatingRight()} />}
                  </Show>
                </div>
              </main>
            </ChatDock>
          </div>
        </Show>
      </div>
    </Show>
  );
}
