// The terminal's drawing while it is behind a flood: held back with no
// animation frame asked for, and asked for again once enough is parsed, the
// backlog is gone, the interval has passed or the hold is undone.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Terminal } from '@xterm/xterm';
import {
  BEHIND_DRAW_BYTES,
  BEHIND_DRAW_INTERVAL_MS,
  drawSeldomWhenBehind,
} from '../../components/terminal/draw-seldom-when-behind';

let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
let clock: number;

beforeEach(() => {
  vi.useFakeTimers();
  frames = new Map();
  nextFrame = 1;
  clock = 1000;
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => void frames.delete(id));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** Runs the frames asked for so far, as the engine's next frame would. */
function runFrames() {
  const due = [...frames.values()];
  frames.clear();
  due.forEach((callback) => callback(clock));
}

// xterm's render debouncer as far as it matters here: a refresh asks for a
// frame unless one is asked for, and the frame draws.
function fakeTerminal() {
  const drawn: number[] = [];
  class RenderDebouncer {
    _animationFrame: number | undefined;
    refresh() {
      if (this._animationFrame) return;
      this._animationFrame = window.requestAnimationFrame(() => this._innerRefresh());
    }
    _innerRefresh() {
      this._animationFrame = undefined;
      drawn.push(clock);
    }
  }
  const debouncer = new RenderDebouncer();
  const terminal = { _core: { _renderService: { _renderDebouncer: debouncer } } } as unknown as Terminal;
  return { terminal, debouncer, drawn };
}

function backlog() {
  const state = { behind: false, lastParsed: 0, parsed: 0 };
  return {
    state,
    backlog: { behind: () => state.behind, streaming: () => state.lastParsed > 256, parsedBytes: () => state.parsed },
  };
}

it('holds a drawing while behind with no frame asked for, and asks for it once a megabyte is parsed', () => {
  const { terminal, debouncer, drawn } = fakeTerminal();
  const { state, backlog: source } = backlog();
  const seldom = drawSeldomWhenBehind(terminal, source, () => clock);
  debouncer.refresh();
  runFrames(); // the first drawing is due
  expect(drawn).toHaveLength(1);

  state.behind = true;
  state.lastParsed = 65536;
  for (let parsed = 0; parsed < BEHIND_DRAW_BYTES; parsed += 65536) {
    debouncer.refresh(); // each parse asks
    runFrames();
    expect([parsed, frames.size]).toEqual([parsed, 0]);
    clock += 5;
    state.parsed += 65536;
    if (state.parsed < BEHIND_DRAW_BYTES) seldom.parsed();
  }
  expect(drawn).toHaveLength(1);
  seldom.parsed(); // a megabyte since the last drawing
  expect(frames.size).toBe(1);
  runFrames();
  expect(drawn).toHaveLength(2);
  expect(vi.getTimerCount()).toBe(0);
  seldom.stop();
});

it('asks for the held drawing when the interval passes, when the backlog is gone, and when undone', () => {
  const cases: Array<[string, (seldom: ReturnType<typeof drawSeldomWhenBehind>, state: { behind: boolean }) => void]> = [
    ['interval', () => vi.advanceTimersByTime(BEHIND_DRAW_INTERVAL_MS)],
    ['drained', (seldom, state) => {
      state.behind = false;
      seldom.parsed();
    }],
    ['undone', (seldom) => seldom.stop()],
  ];
  for (const [name, release] of cases) {
    const { terminal, debouncer, drawn } = fakeTerminal();
    const { state, backlog: source } = backlog();
    const seldom = drawSeldomWhenBehind(terminal, source, () => clock);
    debouncer.refresh();
    runFrames();
    state.behind = true;
    state.lastParsed = 65536;
    state.parsed += 65536;
    debouncer.refresh();
    runFrames();
    expect([name, frames.size, drawn.length]).toEqual([name, 0, 1]);
    clock += BEHIND_DRAW_INTERVAL_MS;
    release(seldom, state);
    expect([name, frames.size]).toEqual([name, 1]);
    runFrames();
    // Drawn now, or (the backlog gone after a large write) on the frame after
    // the one that finds nothing more came.
    vi.advanceTimersByTime(0);
    runFrames();
    expect([name, drawn.length, frames.size, vi.getTimerCount()]).toEqual([name, 2, 0, 0]);
    seldom.stop();
  }
});
