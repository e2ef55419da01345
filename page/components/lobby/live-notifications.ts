// "Your class is live.": while the app is open, a course the student can join
// that goes live raises a desktop notification naming it, unless the student
// is in that very class with the window in front. A click on it brings the
// window forward (the host does that) and opens the class.
import { createEffect, createRoot, createSignal, on } from 'solid-js';
import { currentUser, invoke, isCourseOpen, isDesktopApp, listen, studentAccess } from '../../shell';
import { courseMode, type Course } from '../../modules/courses';
import type { Unsubscribe } from '../../modules/broadcast';
import { liveNotificationsEnabled } from './notification-setting';
import { classLiveTag, courseOfTag, LiveGoingDetector } from './live-going';

export const LIVE_TITLE = 'Your class is live.';
export const liveBody = (course: Course) => `${course.title || 'Your course'} has started. Click to join.`;

const classPath = (courseId: string) => `/courses/${encodeURIComponent(courseId)}/live`;

function inClassInFront(courseId: string): boolean {
  return window.location.pathname === classPath(courseId) && document.visibilityState === 'visible' && document.hasFocus();
}

let watcher: { setCourses(courses: readonly Course[]): void; navigate: (path: string) => void } | null = null;

/**
 * Follows the sessions of `courses` (the lobby's published list) for the rest
 * of the signed-in visit; a later call replaces the list. `navigate` opens a
 * route. Only inside the desktop app.
 */
export function watchCoursesGoingLive(courses: readonly Course[], navigate: (path: string) => void): void {
  if (!isDesktopApp) return;
  if (watcher) {
    watcher.navigate = navigate;
    watcher.setCourses(courses);
    return;
  }
  createRoot((dispose) => {
    const [published, setPublished] = createSignal<readonly Course[]>(courses);
    const state = { setCourses: setPublished, navigate };
    watcher = state;
    const detector = new LiveGoingDetector();
    let subscriptions: Unsubscribe[] = [];
    let generation = 0;
    const unsubscribeAll = () => {
      generation++;
      for (const unsubscribe of subscriptions) unsubscribe();
      subscriptions = [];
    };

    const announce = (course: Course) => {
      if (!liveNotificationsEnabled() || inClassInFront(course.id)) return;
      invoke('show_notification', { tag: classLiveTag(course.id), title: LIVE_TITLE, body: liveBody(course) }).catch(
        (error) => console.error('Class notification failed:', error),
      );
    };

    createEffect(
      on(
        () => {
          const access = studentAccess();
          return published().filter((course) => isCourseOpen(access, course.id) && courseMode(course) !== 'self_paced');
        },
        (followed) => {
          unsubscribeAll();
          detector.keepOnly(new Set(followed.map((course) => course.id)));
          const current = generation;
          import('../../modules/broadcast').then(
            ({ subscribeToSession }) => {
              if (current !== generation) return;
              for (const course of followed)
                subscriptions.push(
                  subscribeToSession(course.id, (session) => {
                    if (detector.deliver(course.id, session.live)) announce(course);
                  }),
                );
            },
            (error) => console.error('Live notifications module failed to load:', error),
          );
        },
      ),
    );

    const stopListening = listen<{ tag?: unknown }>('notification-clicked', (payload) => {
      const courseId = courseOfTag(payload?.tag);
      if (courseId) state.navigate(classPath(courseId));
    });

    // Signing out ends the visit; the next sign-in starts a new watcher.
    createEffect(
      on(currentUser, (user) => {
        if (user) return;
        unsubscribeAll();
        stopListening();
        watcher = null;
        dispose();
      }, { defer: true }),
    );
  });
}
