// The live class of one course: a waiting screen until the instructor goes
// live, then the stream, the lesson plan and steps kept in step with the
// instructor, the student's terminal, pushed snippets and step videos, and the
// teaching-assistant chat. The pieces are in components/classroom/.
import { createEffect, createMemo, createResource, createSignal, on, onCleanup, Show, untrack } from 'solid-js';
import { useNavigate, useParams } from '@solidjs/router';
import { currentUser, isCourseOpen, studentAccess } from '../shell';
import { getCourse, getLessons } from '../modules/courses';
import { codeSnippet, layoutMode, setCodeSnippet, setLayoutMode } from '../modules/lesson-state';
import { subscribeToConnection } from '../modules/connection';
import { resendPendingQuestions } from '../modules/questions';
import { createSnippetHistory } from '../modules/snippet-history';
import ClassroomHeader from '../components/classroom/ClassroomHeader';
import WaitingScreen, { JoiningScreen } from '../components/classroom/WaitingScreen';
import ClassEndedBar from '../components/classroom/ClassEndedBar';
import ClassArea from '../components/classroom/ClassArea';
import { followLiveClass, followLiveStream } from '../components/classroom/live-class';
import { followViewedPosition } from '../components/classroom/viewed-position';
import { announceClassEvents } from '../components/classroom/announcer';
import { useStepKeys } from '../components/classroom/step-keys';
import CourseLoadError from '../components/CourseLoadError';
import TeachingAssistantChat from '../components/TeachingAssistantChat';
import ChatDock from '../components/ChatDock';

const BASE_FONT_SIZE = 14;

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

  // Course material, read once; "Try again" reads again what is not there.
  // Read through `state` only: reading a pending resource would suspend the route.
  const [course, { refetch: readCourse }] = createResource(() =>
    getCourse(courseId).catch((error: unknown) => {
      console.error('Course read failed:', error);
      throw error;
    }),
  );
  const [lessonList, { refetch: readLessons }] = createResource(() =>
    getLessons(courseId).catch((error: unknown) => {
      console.error('Lesson list read failed:', error);
      throw error;
    }),
  );
  const load = () => {
    if (course.state !== 'ready') void readCourse();
    if (lessonList.state !== 'ready') void readLessons();
  };
  const loadFailed = () => course.state === 'errored' || lessonList.state === 'errored';
  const courseLoading = () => course.loading;
  const courseTitle = () => (course.state === 'ready' ? course()?.title : undefined);
  const lessons = createMemo(() => (lessonList.state === 'ready' ? lessonList() : null));

  const liveClass = followLiveClass(courseId);
  const { live, ended, session } = liveClass;

  const [reconnecting, setReconnecting] = createSignal(false);
  onCleanup(subscribeToConnection(setReconnecting));
  // Questions an earlier run asked but closed before the back end had them.
  const student = untrack(currentUser);
  if (student) void resendPendingQuestions(student.uid);

  const position = followViewedPosition(liveClass, lessons);

  const [fontSize, setFontSize] = createSignal(BASE_FONT_SIZE);
  const zoom = () => fontSize() / BASE_FONT_SIZE;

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
  const announcement = announceClassEvents(live, () => snippets.entries()[0]?.id);

  const stream = followLiveStream(session);

  // After the class the stream is gone; its layout shows the lesson instead.
  const shownLayout = () => (ended() && layoutMode() === 'vibe_coding' ? 'lesson_view' : layoutMode());
  const streamLayout = () => shownLayout() === 'vibe_coding';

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

  let terminalColumn: HTMLElement | undefined;
  useStepKeys({
    enabled: () => live() && !streamLayout(),
    insideTerminal: (target) => terminalColumn?.contains(target) ?? false,
    back: position.back,
    next: position.next,
  });

  return (
    <Show when={!refused()} fallback={<div class="splash">Redirecting…</div>}>
      <div ref={classroomRoot} data-testid="classroom" tabIndex={-1} class="classroom" style={{ '--lesson-zoom': String(zoom()) }}>
        <div role="status" aria-live="polite" class="sr-only" data-testid="classroom-announcer">
          {announcement()}
        </div>
        <Show when={!live() && !ended()}>
          <Show
            when={!loadFailed()}
            fallback={
              <main class="classroom-cover">
                <CourseLoadError onRetry={load} />
              </main>
            }
          >
            <Show when={liveClass.sessionKnown()} fallback={<JoiningScreen />}>
              <WaitingScreen courseTitle={courseTitle()} loading={courseLoading()} onLeave={leave} />
            </Show>
          </Show>
        </Show>
        <Show when={liveClass.shellBuilt()}>
          <div class="shell class-shell" data-testid="class-shell" aria-hidden={live() || ended() ? undefined : 'true'}>
            <ClassroomHeader
              courseTitle={courseTitle() || (courseLoading() ? null : 'Live Class')}
              lessonTitle={position.viewedLesson()?.title ?? ''}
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
                  activeLesson={(live() ? position.liveLesson() : position.viewedLesson()) ?? null}
                  ptyId={ptyId()}
                  escalationLessonId={session()?.activeLessonId ?? 'unknown'}
                  open={dock.open()}
                  onOpenChange={dock.setOpen}
                />
              )}
            >
              <main aria-label={courseTitle() ? `${courseTitle()} class` : 'Class'} class="class-main">
                <Show when={ended()}>
                  <ClassEndedBar onLeave={leave} />
                </Show>
                <ClassArea
                  liveClass={liveClass}
                  stream={stream}
                  position={position}
                  lessons={lessons()}
                  loadFailed={loadFailed()}
                  onRetry={load}
                  layout={shownLayout()}
                  snippets={snippets}
                  terminal={{
                    ref: (element) => (terminalColumn = element),
                    get started() {
                      return terminalStarted();
                    },
                    get hidden() {
                      return terminalHidden();
                    },
                    onPtyId: (id) => setPtyId(() => id ?? null),
                    releaseFocus: () => classroomRoot.focus({ preventScroll: true }),
                  }}
                />
              </main>
            </ChatDock>
          </div>
        </Show>
      </div>
    </Show>
  );
}
