// The signed-in student's list of courses, with live marks that follow the
// instructor's sessions.
import { createMemo, createSignal, For, Match, Switch } from 'solid-js';
import { useNavigate } from '@solidjs/router';
import BookOpen from 'lucide-solid/icons/book-open';
import { currentUser, isCourseOpen, studentAccess } from '../shell';
import { courseMode, takePublishedCourses, type Course } from '../modules/courses';
import LobbyHeader from '../components/lobby/LobbyHeader';
import CourseCard from '../components/lobby/CourseCard';
import { createLiveTracking } from '../components/lobby/live-tracking';
import { createCourseProgress } from '../components/lobby/course-progress';
import { watchCoursesGoingLive } from '../components/lobby/live-notifications';

type CourseList = { state: 'loading' } | { state: 'failed' } | { state: 'loaded'; courses: Course[] };

const NO_COURSES: Course[] = [];

export default function Lobby() {
  const navigate = useNavigate();

  // Read once per view; a resource would suspend the whole screen while it loads.
  const [courseList, setCourseList] = createSignal<CourseList>({ state: 'loading' });
  takePublishedCourses(currentUser()?.uid).then(
    (courses) => {
      setCourseList({ state: 'loaded', courses });
      watchCoursesGoingLive(courses, navigate);
    },
    (error) => {
      console.error('Course list read failed:', error);
      setCourseList({ state: 'failed' });
    },
  );

  const loadedCourses = createMemo(() => {
    const list = courseList();
    return list.state === 'loaded' ? list.courses : NO_COURSES;
  });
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
            <Match when={courseList().state === 'loading'}>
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
            <Match when={courseList().state === 'failed'}>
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
