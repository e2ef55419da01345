// The terminal cursor's blinking stops after a quiet spell and comes back with activity.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { CURSOR_REST_AFTER_MS, restCursorWhenQuiet, type BlinkingCursorHost } from '../../components/resting-cursor';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function fakeTerminal() {
  const handlers: Array<() => void> = [];
  const subscribe = (handler: () => void) => {
    handlers.push(handler);
    return { dispose: () => handlers.splice(handlers.indexOf(handler), 1) };
  };
  const terminal: BlinkingCursorHost = { options: { cursorBlink: true }, onData: subscribe, onWriteParsed: subscribe };
  return { terminal, activity: () => handlers.forEach((handler) => handler()), handlers };
}

it('blinks while output keeps coming, rests once quiet, and blinks again at the next keystroke or output', async () => {
  const { terminal, activity, handlers } = fakeTerminal();
  const stop = restCursorWhenQuiet(terminal);
  for (let i = 0; i < 30; i++) {
    await vi.advanceTimersByTimeAsync(1000); // a line a second
    activity();
  }
  expect(terminal.options.cursorBlink).toBe(true);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(terminal.options.cursorBlink).toBe(false);
  expect(vi.getTimerCount()).toBe(0); // resting costs no timer
  activity();
  expect(terminal.options.cursorBlink).toBe(true);
  stop();
  expect(handlers).toEqual([]);
  expect(vi.getTimerCount()).toBe(0);
});

it("parks the focused input as a selection while resting, and empties it before the widget's own handlers see an event", async () => {
  const element = document.createElement('div');
  const textarea = document.createElement('textarea');
  element.append(textarea);
  document.body.append(element);
  const { terminal: base, activity } = fakeTerminal();
  const terminal: BlinkingCursorHost = { ...base, textarea, element };
  const seen: Array<[string, string, number, number]> = [];
  for (const type of ['keydown', 'mousedown', 'paste'])
    textarea.addEventListener(type, () => seen.push([type, textarea.value, textarea.selectionStart, textarea.selectionEnd]));
  const parked = () => textarea.value === ' ' && textarea.selectionStart === 0 && textarea.selectionEnd === 1;
  const stop = restCursorWhenQuiet(terminal);

  // Unfocused, or holding text of its own (a composition), the input is left as it is.
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(terminal.options.cursorBlink).toBe(false);
  expect(textarea.value).toBe('');
  textarea.focus(); // the focus wakes the cursor
  expect(terminal.options.cursorBlink).toBe(true);
  textarea.value = 'ko';
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(textarea.value).toBe('ko');
  textarea.value = '';

  for (const type of ['keydown', 'mousedown', 'paste']) {
    activity();
    await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
    expect(parked()).toBe(true);
    textarea.dispatchEvent(new Event(type, { bubbles: true }));
    expect(terminal.options.cursorBlink).toBe(false); // blinking comes back with the keystroke's data
  }
  expect(seen).toEqual([
    ['keydown', '', 0, 0],
    ['mousedown', '', 0, 0],
    ['paste', '', 0, 0],
  ]);

  // Output that comes while parked, and stopping, leave the input empty.
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(parked()).toBe(true);
  activity();
  expect(textarea.value).toBe('');
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  stop();
  expect(textarea.value).toBe('');
  element.remove();
});
