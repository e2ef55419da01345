// The terminal's cursor blinks while the terminal is in use and rests (stays
// drawn, not blinking) once it has been quiet for a while: every blink makes
// the window paint again, which in a class where nothing happens would be the
// one thing keeping the app's processes awake. A keystroke, new output or the
// focus coming back starts the blinking again.

/** The widget as the resting cursor sees it (xterm's Terminal fits). */
export interface BlinkingCursorHost {
  options: { cursorBlink?: boolean };
  onData(handler: () => void): { dispose(): void };
  onWriteParsed(handler: () => void): { dispose(): void };
  readonly textarea?: HTMLTextAreaElement;
}

export const CURSOR_REST_AFTER_MS = 10_000;

/** Rests the cursor after `restAfterMs` of quiet; returns the operation that stops doing so. */
export function restCursorWhenQuiet(terminal: BlinkingCursorHost, restAfterMs = CURSOR_REST_AFTER_MS): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastActivity = 0;
  const rest = () => {
    // Output keeps coming in a flood: the timer is set once and checked
    // against the last activity, not set again for every write.
    const quietFor = performance.now() - lastActivity;
    if (quietFor < restAfterMs) {
      timer = setTimeout(rest, restAfterMs - quietFor);
      return;
    }
    timer = undefined;
    terminal.options.cursorBlink = false;
  };
  const wake = () => {
    lastActivity = performance.now();
    if (!terminal.options.cursorBlink) terminal.options.cursorBlink = true;
    if (timer === undefined) timer = setTimeout(rest, restAfterMs);
  };
  const subscriptions = [terminal.onData(wake), terminal.onWriteParsed(wake)];
  terminal.textarea?.addEventListener('focus', wake);
  wake();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    subscriptions.forEach((subscription) => subscription.dispose());
    terminal.textarea?.removeEventListener('focus', wake);
  };
}
