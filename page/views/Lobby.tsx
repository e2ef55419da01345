// The signed-in student's list of courses, with live marks that follow the
// instructor's sessions.
import { createMemo, createResource, For, Match, Switch } from 'solid-js';
import { useNavigate } from '@solidjs/router';
import BookOpen from 'lucide-solid/icons/book-open';
import { currentUser, isCourseOpen, loadFirestore, studentAccess } from '../shell';
import { courseMode, takePublishedCourses, type Course } from '../modules/courses';
import LobbyHeader from '../components/lobby/LobbyHeader';
import CourseCard from '../components/lobby/CourseCard';
import { createLiveTracking } from '../components/lobby/live-tracking';
import { createCourseProgress } from '../components/lobby/course-progress';
import { watchCoursesGoingLive } from '../components/lobby/live-notifications';

const NO_COURSES: Course[] = [];

/** Runs `run` once, after the next frame has been painted (or 100 ms on, should no frame come: a hidden window). */
function afterPaint(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    run();
  };
  const fallback = setTimeout(once, 100);
  requestAnimationFrame(() => setTimeout(once, 0));
}

export default function Lobby() {
  const navigate = useNavigate();

  // Read once per view. The list is read only once ready (the state first),
  // so the screen shows its own placeholders instead of suspending.
  const uid = currentUser()?.uid;
  const [courseList] = createResource(() =>
    takePublishedCourses(uid).then(
      (courses) => {
        // The watch for classes going live is set up once the cards are
        // painted, not before: it holds nothing they show. Not for an
        // account that has left meanwhile.
        afterPaint(() => {
          if (currentUser()?.uid === uid) watchCoursesGoingLive(courses, navigate);
          // The course reader's SDK, which the cards did without, for the views they open.
          loadFirestore().catch(() => {}); // a read that needs it reports the failure
        });
        return courses;
      },
      (error) => {
        console.error('Course list read failed:', error);
        throw error;
      },
    ),
  );

  const loadedCourses = createMemo(() => (courseList.state === 'ready' ? courseList() : NO_COURSES));
  const visibleCourses = createMemo(() => {
    const access = studentAccess();
    return loadedCourses().filter((course) => isCourseOpen(access, course.id));
  });
  const isLive = createLiveTracking(visibleCourses);
  const progressOf = createCourseProgress(visibleCourses, () => currentUser()?.uid);

  return (
    <div class="shell">
      <LobbyHeader />
      <main style={{ flex: 1, 'overflow-y': 'auto' }}>
        <div style={{ 'max-width': '800px', margin: '0 auto', padding: '48px 40px', 'box-sizing': 'border-box' }}>
          <h1 style={{ 'font-size': '22px', 'font-weight': 700, margin: 0 }}>Your Courses</h1>
          <p style={{ 'font-size': '13px', color: 'var(--color-fg-muted)', margin: '4px 0 32px' }}>
            Click a course to join — you'll be admitted automatically when class begins.
          </p>
          <Switch>
            <Match when={courseList.state === 'pending'}>
              <div data-testid="course-placeholders" style={{ display: 'flex', 'flex-direction': 'column', gap: '10px' }}>
                <For each={[0, 1, 2]}>
                  {() => (
                    <div
                      style={{
                        height: '76px',
                        background: 'var(--color-surface)',
                        border: '1px solid var(--color-border)',
                        'border-radius': '12px',
                        opacity: 0.4,
                      }}
                    />
                  )}
                </For>
              </div>
            </Match>
            <Match when={courseList.state === 'errored'}>
              <p style={{ 'font-size': '13px', color: 'var(--color-red)', margin: 0 }}>Failed to load courses.</p>
            </Match>
            <Match when={visibleCourses().length === 0}>
              <div
                data-testid="no-courses"
                style={{
                  display: 'flex',
                  'flex-direction': 'column',
                  'align-items': 'center',
                  padding: '80px 0',
                  'text-align': 'center',
                }}
              >
                <BookOpen size={32} style={{ opacity: 0.3, 'margin-bottom': '12px' }} />
                <p style={{ 'font-size': '13px', color: 'var(--color-fg-muted)', margin: 0 }}>
                  No courses are available for this account yet.
                </p>
              </div>
            </Match>
            <Match when={true}>
              <div data-testid="course-list" style={{ display: 'flex', 'flex-direction': 'column', gap: '10px' }}>
                <For each={visibleCourses()}>
                  {(course) => (
                    <CourseCard
                      course={course}
                      mode={courseMode(course)}
                      live={isLive(course.id)}
                      progress={progressOf(course.id)}
                      onOpenClassroom={() => navigate(`/courses/${encodeURIComponent(course.id)}/live`)}
                      onOpenSelfPaced={() => navigate(`/courses/${encodeURIComponent(course.id)}/learn`)}
                    />
                  )}
                </For>
              </div>
            </Match>
          </Switch>
        </div>
      </main>
    </div>
  );
}
