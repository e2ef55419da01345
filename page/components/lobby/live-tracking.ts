// Which of the lobby's courses are live now, following their session nodes.
import { createEffect, on, onCleanup, type Accessor } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
import type { Unsubscribe } from '../../modules/broadcast';
import { courseMode, type Course } from '../../modules/courses';

// The live marks follow the cards: the database SDK behind them loads beside
// the course list instead of holding its first paint back.
const loadBroadcast = () => import('../../modules/broadcast');

/** The first wait before following a refused session again; each refusal doubles it, up to the most. */
export const REFUSED_RETRY_FIRST_MS = 500;
export const REFUSED_RETRY_MOST_MS = 30_000;

/**
 * Subscribes once the module is there, unless unsubscribed before. A listen
 * the service refuses (the connection not yet authenticated, say) is made
 * again after a pause, so a live course is never left unmarked for good.
 */
function subscribeLater(courseId: string, onLive: (live: boolean) => void): Unsubscribe {
  let unsubscribe: Unsubscribe | null = null;
  let cancelled = false;
  let retry: ReturnType<typeof setTimeout> | undefined;
  let pause = REFUSED_RETRY_FIRST_MS;
  const follow = ({ subscribeToSession }: typeof import('../../modules/broadcast')) => {
    if (cancelled) return;
    unsubscribe = subscribeToSession(
      courseId,
      (session) => {
        pause = REFUSED_RETRY_FIRST_MS;
        onLive(session.live);
      },
      () => {
        unsubscribe = null;
        if (cancelled) return;
        retry = setTimeout(() => void loadBroadcast().then(follow), pause);
        pause = Math.min(pause * 2, REFUSED_RETRY_MOST_MS);
      },
    );
  };
  loadBroadcast().then(follow, (error) => console.error('Live marks module failed to load:', error));
  return () => {
    cancelled = true;
    clearTimeout(retry);
    unsubscribe?.();
  };
}

/**
 * Subscribes to the session of every course in `courses` that is not
 * self-paced, starting over whenever the list changes; returns the test for
 * "this course is live now". Everything is unsubscribed with the owner.
 */
export function createLiveTracking(courses: Accessor<readonly Course[]>): (courseId: string) => boolean {
  const [liveMap, setLiveMap] = createStore<Record<string, boolean>>({});
  // Start-up marks (bench/startup/desktop-trace.mjs): the first cards drawn, the first live mark.
  let marked = false;
  const setLive = (courseId: string, live: boolean) => {
    if (live && !marked) {
      marked = true;
      performance.mark('tvr-live-mark');
    }
    setLiveMap(courseId, live);
  };
  let subscriptions: Unsubscribe[] = [];

  const unsubscribeAll = () => {
    for (const unsubscribe of subscriptions) unsubscribe();
    subscriptions = [];
  };

  createEffect(
    on(courses, (tracked) => {
      unsubscribeAll();
      setLiveMap(reconcile({}));
      if (tracked.length > 0 && performance.getEntriesByName('tvr-cards').length === 0) performance.mark('tvr-cards');
      for (const course of tracked) {
        if (courseMode(course) === 'self_paced') continue;
        const courseId = course.id;
        subscriptions.push(subscribeLater(courseId, (live) => setLive(courseId, live)));
      }
    }),
  );
  onCleanup(unsubscribeAll);

  return (courseId) => liveMap[courseId] === true;
}
