// In a flood of output every frame of the widget redraws the whole screen,
// and that drawing, not the parsing, takes most of the page's time: the
// widget yields to the screen between writes and after a few milliseconds of
// parsing, and each yield costs a frame. So while the terminal is behind
// (output written to it or held for it that it has not parsed yet) it draws
// only once a megabyte is parsed or a quarter second has passed since its
// last drawing: the flood still scrolls visibly, several times a second. The
// frame after the backlog is gone draws as before, so the end of a flood, the
// prompt after an interrupt and an echo wait for nothing.
//
// A frame often comes just after the widget has parsed all it was given
// while more output is already on its way to the page, queued behind the
// frame. So after a large write, a frame that finds nothing left passes on
// to the next one, and that one draws if nothing came in the tasks between.

import type { Terminal } from '@xterm/xterm';
import { renderDebouncer, type RenderDebouncer } from './draw-at-once';

/** While behind, a drawing waits until this much more output is parsed ... */
export const BEHIND_DRAW_BYTES = 1 << 20;
/** ... or this long after the last drawing (ms), so a flood still scrolls several times a second. */
export const BEHIND_DRAW_INTERVAL_MS = 250;

export interface Backlog {
  /** Output is written to the widget or held for it and not parsed yet. */
  behind(): boolean;
  /** The last write parsed was a large one: more may be on its way. */
  streaming(): boolean;
  /** Bytes parsed so far (only ever grows). */
  parsedBytes(): number;
}

/**
 * From now on, a frame xterm asks for while the terminal is behind (or has
 * just parsed a large write), less than the interval after its last drawing
 * and with less than the bytes above parsed since, is passed on to the next
 * frame without drawing; the rows it would have drawn are kept and drawn
 * then. Returns the operation that undoes this. Where xterm's scheduling is
 * not what it expects, nothing is done.
 */
export function drawSeldomWhenBehind(
  terminal: Terminal,
  backlog: Backlog,
  now: () => number = () => performance.now(),
): () => void {
  const debouncer = renderDebouncer(terminal);
  if (!debouncer || Object.prototype.hasOwnProperty.call(debouncer, '_innerRefresh')) return () => {};
  const draw = debouncer._innerRefresh;
  let drawnAt = -Infinity;
  let drawnParsed = 0;
  // Nothing came in the tasks after a frame that found the widget done: the
  // next frame draws whatever came since.
  let drawNext = false;
  function refresh(this: RenderDebouncer) {
    const due =
      drawNext || now() - drawnAt >= BEHIND_DRAW_INTERVAL_MS || backlog.parsedBytes() - drawnParsed >= BEHIND_DRAW_BYTES;
    if (!due && (backlog.behind() || backlog.streaming())) {
      // Still xterm's own frame request, so a later refresh asks for none and
      // disposing the widget cancels it.
      const frame = (this._animationFrame = window.requestAnimationFrame(() => this._innerRefresh()));
      if (!backlog.behind()) {
        setTimeout(() => {
          if (this._animationFrame === frame && !backlog.behind()) drawNext = true;
        });
      }
      return;
    }
    drawNext = false;
    drawnAt = now();
    drawnParsed = backlog.parsedBytes();
    draw.call(this);
  }
  debouncer._innerRefresh = refresh;
  return () => {
    if (debouncer._innerRefresh === refresh) delete (debouncer as Partial<RenderDebouncer>)._innerRefresh;
  };
}
