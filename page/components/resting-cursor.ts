// The terminal's cursor blinks while the terminal is in use and rests (stays
// drawn, not blinking) once it has been quiet for a while: every blink makes
// the window paint again, which in a class where nothing happens would be the
// one thing keeping the app's processes awake. A keystroke, new output or the
// focus coming back starts the blinking again.
//
// The widget's keyboard input is a focused, invisible text field, and the web
// engine blinks the text caret of a focused field for as long as it has the
// focus (it follows the desktop's blink setting, not the desktop's own end to
// blinking after a quiet spell): each blink wakes the web and window processes
// to repaint nothing visible. So the resting terminal also parks that field:
// it holds one selected character, and a field with a selection has no caret
// to blink. Before the field sees the next key, click, paste or composition
// it is emptied again, so the widget reads its input as ever.

/** The widget as the resting cursor sees it (xterm's Terminal fits). */
export interface BlinkingCursorHost {
  options: { cursorBlink?: boolean };
  onData(handler: () => void): { dispose(): void };
  onWriteParsed(handler: () => void): { dispose(): void };
  readonly textarea?: HTMLTextAreaElement;
  /** The widget's element, an ancestor of `textarea`. */
  readonly element?: HTMLElement;
}

export const CURSOR_REST_AFTER_MS = 10_000;

/** What the parked field holds, selected. */
const PARKED_VALUE = ' ';
/**
 * Events that reach the field before it may take input: the field is emptied
 * first (capture phase, on the widget). Only that: the blinking comes back
 * with the keystroke's data, after the keystroke is on its way to the shell.
 */
const UNPARKING_EVENTS = ['keydown', 'keypress', 'beforeinput', 'compositionstart', 'paste', 'drop', 'mousedown'];

/** Rests the cursor after `restAfterMs` of quiet; returns the operation that stops doing so. */
export function restCursorWhenQuiet(terminal: BlinkingCursorHost, restAfterMs = CURSOR_REST_AFTER_MS): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastActivity = 0;
  let parked = false;
  const field = terminal.textarea;
  const park = () => {
    if (!field || parked || field.ownerDocument.activeElement !== field || field.value !== '') return;
    parked = true;
    field.value = PARKED_VALUE;
    field.select();
  };
  const unpark = () => {
    if (!parked || !field) return;
    parked = false;
    if (field.value === PARKED_VALUE) field.value = ''; // the caret then stands at its start
    // A click with no keystroke after it parks the field again after a quiet spell.
    lastActivity = performance.now();
    if (timer === undefined) timer = setTimeout(rest, restAfterMs);
  };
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
    park();
  };
  const wake = () => {
    lastActivity = performance.now();
    unpark();
    if (!terminal.options.cursorBlink) terminal.options.cursorBlink = true;
    if (timer === undefined) timer = setTimeout(rest, restAfterMs);
  };
  const subscriptions = [terminal.onData(wake), terminal.onWriteParsed(wake)];
  const target = terminal.element ?? field;
  for (const type of UNPARKING_EVENTS) target?.addEventListener(type, unpark, true);
  field?.addEventListener('focus', wake);
  wake();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    subscriptions.forEach((subscription) => subscription.dispose());
    for (const type of UNPARKING_EVENTS) target?.removeEventListener(type, unpark, true);
    field?.removeEventListener('focus', wake);
    unpark();
  };
}
