// The terminal cursor's blinking stops after a quiet spell and comes back with activity.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import {
  CURSOR_REST_AFTER_MS,
  RESTING_CURSOR_CLASS,
  restCursorWhenQuiet,
  type BlinkingCursorHost,
} from '../../components/resting-cursor';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function fakeTerminal() {
  const handlers: Array<() => void> = [];
  const subscribe = (handler: () => void) => {
    handlers.push(handler);
    return { dispose: () => handlers.splice(handlers.indexOf(handler), 1) };
  };
  const terminal: BlinkingCursorHost = { element: document.createElement('div'), onData: subscribe, onWriteParsed: subscribe };
  return { terminal, activity: () => handlers.forEach((handler) => handler()), handlers };
}

it('blinks while output keeps coming, rests once quiet, and blinks again at the next keystroke or output', async () => {
  const { terminal, activity, handlers } = fakeTerminal();
  const stop = restCursorWhenQuiet(terminal);
  for (let i = 0; i < 30; i++) {
    await vi.advanceTimersByTimeAsync(1000); // a line a second
    activity();
  }
  const resting = () => terminal.element!.classList.contains(RESTING_CURSOR_CLASS);
  expect(resting()).toBe(false);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(resting()).toBe(true);
  expect(vi.getTimerCount()).toBe(0); // resting costs no timer
  activity();
  expect(resting()).toBe(false);
  stop();
  expect(handlers).toEqual([]);
  expect(vi.getTimerCount()).toBe(0);
});
