import { describe, expect, it } from 'vitest';
import { createTimelineReplay, type FrameSource } from '../../modules/timeline-replay';
import type { TimelineEntry } from '../../modules/courses';
import * as store from '../../modules/lesson-state';

/** Frames that arrive only when the test says so, at the times it names (ms). */
function manualFrames() {
  let next = 1;
  const waiting = new Map<number, (time: number) => void>();
  const source: FrameSource = {
    request(callback) {
      waiting.set(next, callback);
      return next++;
    },
    cancel(handle) {
      waiting.delete(handle);
    },
  };
  return {
    source,
    get pending() {
      return waiting.size;
    },
    /** Delivers one frame at `time` to every callback waiting now. */
    frame(time: number) {
      const callbacks = [...waiting.values()];
      waiting.clear();
      for (const callback of callbacks) callback(time);
    },
    /** Frames every 16 ms from `from` through `to`. */
    run(from: number, to: number) {
      for (let time = from; time <= to; time += 16) this.frame(time);
    },
  };
}

function replayOf(entries: TimelineEntry[]) {
  const frames = manualFrames();
  const dispatched: string[] = [];
  const moves: Array<[string | null, string | null]> = [];
  const replay = createTimelineReplay(entries, {
    frames: frames.source,
    dispatch: (record) => dispatched.push(String(record.action)),
    onCursorChange: (lessonId, stepId) => moves.push([lessonId, stepId]),
  });
  return { replay, frames, dispatched, moves };
}

describe('createTimelineReplay', () => {
  it('applies a single entry at 0 on the first advancing frame and stops at 1 s', () => {
    const { replay, frames, dispatched } = replayOf([{ offset_seconds: 0, action: 'only' }]);
    expect(replay.duration()).toBe(1);
    replay.play();
    frames.frame(1000); // the first frame only notes its time
    expect(dispatched).toEqual([]);
    frames.frame(1016);
    expect(dispatched).toEqual(['only']);
    expect(replay.currentEventIndex()).toBe(0);
    frames.run(1032, 3000);
    expect(replay.currentTime()).toBe(1);
    expect(replay.playing()).toBe(false);
    expect(frames.pending).toBe(0);
    expect(dispatched).toEqual(['only']);
  });

  it('at 2x applies an entry at 20 s about 10 s after play', () => {
    const { replay, frames, dispatched } = replayOf([
      { offset_seconds: 5, action: 'five' },
      { offset_seconds: 20, action: 'twenty' },
    ]);
    replay.setSpeed(2);
    replay.play();
    frames.run(0, 9_984);
    expect(dispatched).toEqual(['five']);
    frames.run(10_000, 10_032);
    expect(dispatched).toEqual(['five', 'twenty']);
    expect(replay.currentTime()).toBeCloseTo(20, 0);
  });

  it('seeking back re-applies every entry up to the new time, in order, and keeps playing', () => {
    const { replay, frames, dispatched } = replayOf([
      { offset_seconds: 2, action: 'a' },
      { offset_seconds: 10, action: 'b' },
      { offset_seconds: 25, action: 'c' },
      { offset_seconds: 40, action: 'd' },
    ]);
    replay.seek(30);
    expect(dispatched).toEqual(['a', 'b', 'c']);
    replay.play();
    replay.seek(10);
    expect(dispatched).toEqual(['a', 'b', 'c', 'a', 'b']);
    expect(replay.currentEventIndex()).toBe(1);
    expect(replay.playing()).toBe(true);
    // Out of range: clamped to the recording.
    replay.seek(-5);
    expect(replay.currentTime()).toBe(0);
    expect(replay.currentEventIndex()).toBe(-1);
    replay.seek(999);
    expect(replay.currentTime()).toBe(41);
  });

  it('play at the end starts again from 0 and re-applies entries as the clock passes them', () => {
    const { replay, frames, dispatched } = replayOf([
      { offset_seconds: 0, action: 'start' },
      { offset_seconds: 1, action: 'later' },
    ]);
    replay.seek(2);
    expect(dispatched).toEqual(['start', 'later']);
    replay.play();
    expect(replay.currentTime()).toBe(0);
    expect(dispatched).toEqual(['start', 'later', 'start']);
    frames.run(0, 500);
    expect(dispatched).toEqual(['start', 'later', 'start']);
    frames.run(1000, 1100);
    expect(dispatched).toEqual(['start', 'later', 'start', 'later']);
  });

  it('keeps read order for equal offsets, moves the step guide, and skips entries without an offset', () => {
    const { replay, dispatched, moves } = replayOf([
      { offset_seconds: 3, action: 'slide', step_id: 's2' },
      { offset_seconds: 1, action: 'code_snippet' },
      { offset_seconds: 3, action: 'navigate_lesson', lessonId: 'l2' },
      { offset_seconds: 3, action: 'slide', step_id: 7 },
      { action: 'no-offset' },
    ]);
    expect(replay.duration()).toBe(4);
    replay.seek(3);
    expect(dispatched).toEqual(['code_snippet', 'slide', 'navigate_lesson', 'slide']);
    expect(moves).toEqual([
      [null, 's2'],
      ['l2', null],
      [null, null],
    ]);
  });

  it('pause and destroy leave no frame requested', () => {
    const { replay, frames } = replayOf([{ offset_seconds: 5, action: 'x' }]);
    replay.play();
    expect(frames.pending).toBe(1);
    replay.pause();
    expect(frames.pending).toBe(0);
    replay.play();
    frames.frame(0);
    replay.destroy();
    expect(frames.pending).toBe(0);
    expect(replay.playing()).toBe(false);
    replay.play();
    expect(frames.pending).toBe(0);
  });

  it('puts the lesson-state store back as it was when the replay began', () => {
    store.dispatchAction({ action: 'layout', mode: 'vibe_coding', cursor: 'live.1.2.0' });
    store.setCodeSnippet(null);
    const before = store.takeLessonStateSnapshot();
    const frames = manualFrames();
    const replay = createTimelineReplay(
      [
        { offset_seconds: 0, action: 'code_snippet', code: 'print(1)', language: 'python', cursor: 'paced.0.1.0' },
        { offset_seconds: 1, action: 'step_video', url: 'abcdefghijk' },
        { offset_seconds: 2, action: 'layout', mode: 'focus_terminal' },
      ],
      { frames: frames.source },
    );
    replay.seek(3);
    expect(store.takeLessonStateSnapshot()).toMatchObject({
      cursor: 'paced.0.1.0',
      layoutMode: 'focus_terminal',
      codeSnippet: { code: 'print(1)', language: 'python' },
      stepVideo: { url: 'abcdefghijk' },
    });
    replay.destroy();
    expect(store.takeLessonStateSnapshot()).toEqual(before);
  });
});
