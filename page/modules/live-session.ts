// What a course's session node means to the page. Pure, so the staleness rule
// and the handling of malformed nodes can be checked without a back end.
import { isPlainObject } from './plain-object';

/** A session older than this (720 minutes) was left behind and is not live. */
export const SESSION_STALE_MS = 43_200_000;

export interface LiveSession {
  live: boolean;
  cursor: string | null;
  activeLessonId: string | null;
  activeStepId: string | null;
  /** Present only while live and known. */
  stream_id?: string;
  started_at: unknown;
}

/** Stale when `startedAt` is a number more than SESSION_STALE_MS before `now`. */
export function isSessionStale(startedAt: unknown, now: number = Date.now()): boolean {
  return typeof startedAt === 'number' && now - startedAt > SESSION_STALE_MS;
}

// A field of another kind than text is treated as absent.
function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** The LiveSession for one delivered value of `sessions/<courseId>` (null when absent). */
export function toLiveSession(node: unknown, now: number = Date.now()): LiveSession {
  if (!isPlainObject(node)) {
    return { live: false, cursor: null, activeLessonId: null, activeStepId: null, started_at: null };
  }
  const startedAt = node.started_at === undefined ? null : node.started_at;
  const live = node.live === true && !isSessionStale(startedAt, now);
  if (!live) {
    return { live: false, cursor: null, activeLessonId: null, activeStepId: null, started_at: startedAt };
  }
  const session: LiveSession = {
    live: true,
    cursor: textOrNull(node.cursor),
    activeLessonId: textOrNull(node.activeLessonId),
    activeStepId: textOrNull(node.activeStepId),
    started_at: startedAt,
  };
  if (typeof node.stream_id === 'string') session.stream_id = node.stream_id;
  return session;
}
