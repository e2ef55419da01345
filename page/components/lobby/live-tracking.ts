// Which of the lobby's courses are live now, following their session nodes.
import { createEffect, on, onCleanup, type Accessor } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
import { subscribeToSession, type Unsubscribe } from '../../modules/broadcast';
import { courseMode, type Course } from '../../modules/courses';

/**
 * Subscribes to the session of every course in `courses` that is not
 * self-paced, starting over whenever the list changes; returns the test for
 * "this course is live now". Everything is unsubscribed with the owner.
 */
export function createLiveTracking(courses: Accessor<readonly Course[]>): (courseId: string) => boolean {
  const [liveMap, setLiveMap] = createStore<Record<string, boolean>>({});
  let subscriptions: Unsubscribe[] = [];

  const unsubscribeAll = () => {
    for (const unsubscribe of subscriptions) unsubscribe();
    subscriptions = [];
  };

  createEffect(
    on(courses, (tracked) => {
      unsubscribeAll();
      setLiveMap(reconcile({}));
      for (const course of tracked) {
        if (courseMode(course) === 'self_paced') continue;
        const courseId = course.id;
        subscriptions.push(subscribeToSession(courseId, (session) => setLiveMap(courseId, session.live)));
      }
    }),
  );
  onCleanup(unsubscribeAll);

  return (courseId) => liveMap[courseId] === true;
}
