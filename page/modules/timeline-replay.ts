// Replays a lesson's recorded timeline: a clock runs from 0 to the end of the
// recording at a chosen speed and applies each recorded instructor action as
// it passes the action's offset. The clock runs on animation frames, so
// nothing runs while paused.
import { createSignal, type Accessor } from 'solid-js';
import type { TimelineEntry } from './course-records';
import { dispatchAction, restoreLessonState, takeLessonStateSnapshot } from './lesson-state';

/** Where animation frames come from; the page's own by default. */
export interface FrameSource {
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

export interface TimelineReplayOptions {
  /** A recorded move to another lesson (lesson id) or another step (step id). */
  onCursorChange?: (lessonId: string | null, stepId: string | null) => void;
  /** Receives every applied entry; the lesson-state store by default. */
  dispatch?: (record: Record<string, unknown>) => void;
  frames?: FrameSource;
}

export interface TimelineReplay {
  playing: Accessor<boolean>;
  /** Seconds, fractional. */
  currentTime: Accessor<number>;
  /** Seconds: the last entry's offset plus one. */
  duration: Accessor<number>;
  speed: Accessor<number>;
  /** Index of the entry applied last, or -1. */
  currentEventIndex: Accessor<number>;
  /** The entries in the order they are applied. */
  entries: readonly TimelineEntry[];
  play(): void;
  pause(): void;
  seek(seconds: number): void;
  setSpeed(rate: number): void;
  /** Stops the clock and puts the lesson-state store back as it was when the replay was created. */
  destroy(): void;
}

const pageFrames: FrameSource = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

/** Whether an entry can be replayed: it has a moment (a finite offset) to happen at. */
export const isPlayableEntry = (entry: TimelineEntry): boolean =>
  typeof entry.offset_seconds === 'number' && Number.isFinite(entry.offset_seconds);

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export function createTimelineReplay(timeline: readonly TimelineEntry[], options: TimelineReplayOptions = {}): TimelineReplay {
  const frames = options.frames ?? pageFrames;
  const dispatch = options.dispatch ?? dispatchAction;
  // An entry without a numeric offset has no moment to happen at. The sort is
  // stable, so entries with equal offsets keep the order they were read in.
  const entries = timeline.filter(isPlayableEntry).sort((a, b) => a.offset_seconds! - b.offset_seconds!);
  const lastOffset = entries.length > 0 ? entries[entries.length - 1].offset_seconds! : -1;
  const totalSeconds = entries.length > 0 ? lastOffset + 1 : 0;

  const [playing, setPlaying] = createSignal(false);
  const [currentTime, setCurrentTime] = createSignal(0);
  const [duration] = createSignal(totalSeconds);
  const [speed, setSpeedCell] = createSignal(1);
  const [currentEventIndex, setCurrentEventIndex] = createSignal(-1);
  let lastApplied = -1;
  let lastFrameTime: number | null = null;
  let pendingFrame: number | null = null;
  let destroyed = false;
  const storeBefore = takeLessonStateSnapshot();

  const applyUpTo = (seconds: number) => {
    for (let index = lastApplied + 1; index < entries.length && entries[index].offset_seconds! <= seconds; index++) {
      const entry = entries[index];
      setCurrentEventIndex(index);
      dispatch({ ...entry });
      if (entry.action === 'navigate_lesson') options.onCursorChange?.(text(entry.lessonId), null);
      else if (entry.action === 'slide') options.onCursorChange?.(null, text(entry.step_id));
      lastApplied = index;
    }
  };

  const requestFrame = () => {
    pendingFrame = frames.request(onFrame);
  };

  function onFrame(time: number) {
    pendingFrame = null;
    if (!playing()) {
      lastFrameTime = null;
      return;
    }
    if (lastFrameTime !== null) {
      const next = currentTime() + ((time - lastFrameTime) / 1000) * speed();
      if (next >= totalSeconds) {
        setCurrentTime(totalSeconds);
        applyUpTo(totalSeconds);
        setPlaying(false);
        lastFrameTime = null;
        return;
      }
      setCurrentTime(next);
      applyUpTo(next);
    }
    lastFrameTime = time;
    requestFrame();
  }

  const seek = (seconds: number) => {
    const target = Math.min(Math.max(Number.isFinite(seconds) ? seconds : 0, 0), totalSeconds);
    setCurrentTime(target);
    lastApplied = -1;
    setCurrentEventIndex(-1);
    applyUpTo(target);
  };

  const pause = () => {
    setPlaying(false);
    lastFrameTime = null;
    if (pendingFrame !== null) frames.cancel(pendingFrame);
    pendingFrame = null;
  };

  return {
    playing,
    currentTime,
    duration,
    speed,
    currentEventIndex,
    entries,
    play() {
      if (destroyed || playing()) return;
      if (currentTime() >= totalSeconds && totalSeconds > 0) seek(0);
      setPlaying(true);
      lastFrameTime = null;
      requestFrame();
    },
    pause,
    seek(seconds) {
      if (!destroyed) seek(seconds);
    },
    setSpeed(rate) {
      if (Number.isFinite(rate) && rate > 0) setSpeedCell(rate);
    },
    destroy() {
      pause();
      if (destroyed) return;
      destroyed = true;
      restoreLessonState(storeBefore);
    },
  };
}
