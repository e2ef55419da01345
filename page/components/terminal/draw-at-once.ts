// xterm draws the rows a write changed on its next animation frame. In the
// desktop app's engine a frame asked for by itself comes up to a refresh
// interval (~16 ms) later, while a change made to the page outside any frame
// is painted within a few milliseconds. So a small write — the echo of a
// keystroke, a line printed now and then — is drawn in the task that parsed
// it, and the frame it asked for is withdrawn. At most one such drawing per
// interval: a stream of small writes is still drawn once a frame, and large
// writes (a flood) always wait for the frame.

import type { Terminal } from '@xterm/xterm';
import { renderService } from './xterm-render-service';

/** Writes up to this many bytes are small. */
export const DRAW_AT_ONCE_BYTES = 256;
/** Drawings at once are at least this far apart (ms): one refresh interval. */
export const DRAW_AT_ONCE_INTERVAL_MS = 16;

/** The part of xterm's render scheduling used here (xterm 6's own, not in its published types). */
export interface RenderDebouncer {
  _animationFrame?: number;
  _innerRefresh(): void;
}

/** xterm's render scheduling, or nothing where it is not what this module expects. */
export function renderDebouncer(terminal: Terminal): RenderDebouncer | undefined {
  const debouncer = renderService(terminal)?._renderDebouncer as Partial<RenderDebouncer> | undefined;
  return debouncer && typeof debouncer._innerRefresh === 'function' ? (debouncer as RenderDebouncer) : undefined;
}

/**
 * Returns the operation to call once a write of `size` bytes is parsed: it
 * draws the rows now when the write is small and xterm waits for a frame to
 * draw them. Where xterm's scheduling is not what it expects, nothing is done
 * and the frame draws as before.
 */
export function drawSmallWritesAtOnce(terminal: Terminal, now: () => number = () => performance.now()) {
  let last = -Infinity;
  return (size: number): boolean => {
    if (size > DRAW_AT_ONCE_BYTES) return false;
    const at = now();
    if (at - last < DRAW_AT_ONCE_INTERVAL_MS) return false;
    const debouncer = renderDebouncer(terminal);
    if (!debouncer || debouncer._animationFrame === undefined) return false;
    window.cancelAnimationFrame(debouncer._animationFrame);
    debouncer._innerRefresh();
    last = at;
    return true;
  };
}
