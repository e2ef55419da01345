// Following the instructor's side: a course's session node (is the class live,
// where is the instructor) and a lesson's latest broadcast action.
import { onValue, ref } from 'firebase/database';
import { database } from '../shell/backend';
import { isPlainObject } from './plain-object';
import { isRecordId } from './record-id';
import { toLiveSession, type LiveSession } from './live-session';

export { SESSION_STALE_MS, isSessionStale, toLiveSession, type LiveSession } from './live-session';

/** An instructor action record as broadcast; its fields are read by the lesson-state store. */
export type BroadcastRecord = Record<string, unknown>;

export type Unsubscribe = () => void;

/**
 * Calls `onSession` with the course's LiveSession now and after every change
 * of `sessions/<courseId>`, until the returned operation is called. A listen
 * the service refuses (say, for want of an account) ends, and `onRefused`
 * is called.
 */
export function subscribeToSession(
  courseId: string,
  onSession: (session: LiveSession) => void,
  onRefused?: (error: Error) => void,
): Unsubscribe {
  if (!isRecordId(courseId)) {
    // No such node can exist: report it as absent, as the listener would.
    let active = true;
    queueMicrotask(() => {
      if (active) onSession(toLiveSession(null));
    });
    return () => {
      active = false;
    };
  }
  return onValue(
    ref(database, `sessions/${courseId}`),
    (snapshot) => onSession(toLiveSession(snapshot.val())),
    (error) => {
      console.error('Session listener failed:', error);
      onRefused?.(error);
    },
  );
}

/**
 * Listens to the sessions of `courseIds` for `holdMs`, or until the returned
 * operation is called, with nothing to deliver to: a listener made meanwhile
 * for one of them (the lobby's live marks) then finds the service's answer
 * there, or already on its way, instead of asking only then. A refused listen
 * just ends; whoever shows a session listens for itself.
 */
export function holdSessions(courseIds: readonly string[], holdMs: number): Unsubscribe {
  const ignore = () => {};
  const listens = courseIds.filter(isRecordId).map((courseId) => onValue(ref(database, `sessions/${courseId}`), ignore, ignore));
  let held = true;
  const release = () => {
    if (!held) return;
    held = false;
    clearTimeout(timer);
    for (const unsubscribe of listens) unsubscribe();
  };
  const timer = setTimeout(release, holdMs);
  return release;
}

/**
 * Calls `onRecord` with each present value of
 * `broadcasts/<courseId>/<lessonId>/current`; a removed node calls nothing,
 * so the last record stays in effect for the caller.
 */
export function subscribeToBroadcast(
  courseId: string,
  lessonId: string,
  onRecord: (record: BroadcastRecord) => void,
): Unsubscribe {
  if (!isRecordId(courseId) || !isRecordId(lessonId)) return () => {};
  return onValue(
    ref(database, `broadcasts/${courseId}/${lessonId}/current`),
    (snapshot) => {
      const value = snapshot.val();
      // Only an object can be an action record; anything else is treated as absent.
      if (isPlainObject(value)) onRecord(value);
    },
    (error) => console.error('Broadcast listener failed:', error),
  );
}
