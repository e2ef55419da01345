// The terminal's cursor blinks while the terminal is in use and rests (stays
// drawn, not blinking) once it has been quiet for a while: every blink makes
// the window paint again, which in a class where nothing happens would be the
// one thing keeping the app's processes awake. A keystroke, new output or the
// focus coming back starts the blinking again.
//
// The blink is the widget's style animation, so resting is a class on the
// widget's element that stops that animation (resting-cursor.css), not a
// change of the widget's `cursorBlink` option: any option change makes the
// widget rebuild its style sheet and redraw every row, and that ran in the
// keystroke's own handler, ahead of sending it, and in the frame of its echo.

import './resting-cursor.css';

/** The widget as the resting cursor sees it (xterm's Terminal fits). */
export interface BlinkingCursorHost {
  readonly element?: HTMLElement;
  onData(handler: () => void): { dispose(): void };
  onWriteParsed(handler: () => void): { dispose(): void };
  readonly textarea?: HTMLTextAreaElement;
}

export const CURSOR_REST_AFTER_MS = 10_000;
/** On the widget's element while its cursor rests. */
export const RESTING_CURSOR_CLASS = 'tvr-cursor-resting';

/** Rests the cursor after `restAfterMs` of quiet; returns the operation that stops doing so. */
export function restCursorWhenQuiet(terminal: BlinkingCursorHost, restAfterMs = CURSOR_REST_AFTER_MS): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastActivity = 0;
  let resting = false;
  const rest = () => {
    // Output keeps coming in a flood: the timer is set once and checked
    // against the last activity, not set again for every write.
    const quietFor = performance.now() - lastActivity;
    if (quietFor < restAfterMs) {
      timer = setTimeout(rest, restAfterMs - quietFor);
      return;
    }
    timer = undefined;
    resting = true;
    terminal.element?.classList.add(RESTING_CURSOR_CLASS);
  };
  const wake = () => {
    lastActivity = performance.now();
    if (resting) {
      resting = false;
      terminal.element?.classList.remove(RESTING_CURSOR_CLASS);
    }
    if (timer === undefined) timer = setTimeout(rest, restAfterMs);
  };
  const subscriptions = [terminal.onData(wake), terminal.onWriteParsed(wake)];
  terminal.textarea?.addEventListener('focus', wake);
  wake();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    subscriptions.forEach((subscription) => subscription.dispose());
    terminal.textarea?.removeEventListener('focus', wake);
    terminal.element?.classList.remove(RESTING_CURSOR_CLASS);
  };
}
