// The course's live session as the classroom follows it: whether the class is
// on, where the instructor is, and the broadcast of the lesson being taught,
// whose records go to the lesson-state store. Created by the classroom view,
// ended with it.
import { createEffect, createMemo, createSignal, on, onCleanup, untrack } from 'solid-js';
import { subscribeToBroadcast, subscribeToSession, type LiveSession, type Unsubscribe } from '../../modules/broadcast';
import { dispatchAction, parseCursor, stepVideo, type StepVideoRecord } from '../../modules/lesson-state';

export type LiveClass = ReturnType<typeof followLiveClass>;

export function followLiveClass(courseId: string) {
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

  return { session, live, sessionKnown, liveCursor, shellBuilt, ended, liveLessonIndex, liveStepIndex };
}

const sameVideo = (a: StepVideoRecord | null, b: StepVideoRecord | null) =>
  a === b || (a !== null && b !== null && a.url === b.url && a.placement === b.placement && a.title === b.title);

/** The live stream's id and reload count, and the step video shown over the class. */
export function followLiveStream(session: () => LiveSession | null) {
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
  return { streamId, streamReloads, shownVideo };
}
