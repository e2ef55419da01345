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
// A drawing held back asks for no frame meanwhile: any frame asked for makes
// the engine run a rendering of the page, drawn or not, between two parses.
// The held drawing asks for its frame once enough is parsed, the backlog is
// gone or the interval has passed (see `parsed`).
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

export interface SeldomDrawing {
  /** To call after each write is parsed: a held drawing asks for its frame when it is due. */
  parsed(): void;
  /** Undoes this; a held drawing asks for its frame as xterm would have. */
  stop(): void;
}

/**
 * From now on, a frame xterm asks for while the terminal is behind (or has
 * just parsed a large write), less than the interval after its last drawing
 * and with less than the bytes above parsed since, draws nothing: while
 * behind the drawing is held with no frame asked for, else it is passed on
 * to the next frame; the rows it would have drawn are kept and drawn then.
 * Where xterm's scheduling is not what it expects, nothing is done.
 */
export function drawSeldomWhenBehind(
  terminal: Terminal,
  backlog: Backlog,
  now: () => number = () => performance.now(),
): SeldomDrawing {
  const debouncer = renderDebouncer(terminal);
  if (!debouncer || Object.prototype.hasOwnProperty.call(debouncer, '_innerRefresh')) return { parsed() {}, stop() {} };
  const draw = debouncer._innerRefresh;
  let drawnAt = -Infinity;
  let drawnParsed = 0;
  // Nothing came in the tasks after a frame that found the widget done: the
  // next frame draws whatever came since.
  let drawNext = false;
  // A drawing held back while behind: xterm's frame stays marked as asked
  // for, so xterm asks for none until this one is.
  let held = false;
  let heldTimer: ReturnType<typeof setTimeout> | undefined;
  const due = () =>
    drawNext || now() - drawnAt >= BEHIND_DRAW_INTERVAL_MS || backlog.parsedBytes() - drawnParsed >= BEHIND_DRAW_BYTES;
  const release = () => {
    if (!held) return;
    held = false;
    if (heldTimer !== undefined) clearTimeout(heldTimer);
    heldTimer = undefined;
    debouncer._animationFrame = window.requestAnimationFrame(() => debouncer._innerRefresh());
  };
  function refresh(this: RenderDebouncer) {
    if (!due() && backlog.behind()) {
      held = true;
      heldTimer ??= setTimeout(release, Math.max(0, BEHIND_DRAW_INTERVAL_MS - (now() - drawnAt)));
      return;
    }
    if (!due() && backlog.streaming()) {
      // Still xterm's own frame request, so a later refresh asks for none and
      // disposing the widget cancels it.
      const frame = (this._animationFrame = window.requestAnimationFrame(() => this._innerRefresh()));
      setTimeout(() => {
        if (this._animationFrame === frame && !backlog.behind()) drawNext = true;
      });
      return;
    }
    held = false;
    if (heldTimer !== undefined) clearTimeout(heldTimer);
    heldTimer = undefined;
    drawNext = false;
    drawnAt = now();
    drawnParsed = backlog.parsedBytes();
    draw.call(this);
  }
  debouncer._innerRefresh = refresh;
  return {
    parsed() {
      if (held && (due() || !backlog.behind())) release();
    },
    stop() {
      if (debouncer._innerRefresh !== refresh) return;
      delete (debouncer as Partial<RenderDebouncer>)._innerRefresh;
      release();
    },
  };
}
