// The live dot dims and brightens once each per period, a slow dot at its own
// period, dots shown after the start join in, and stopping ends every timer.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { PULSE_PERIOD_MS, SLOW_PULSE_PERIOD_MS, startLivePulse } from '../../shell/live-pulse';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

function dot(className: string): HTMLElement {
  const element = document.createElement('span');
  element.className = className;
  document.body.append(element);
  return element;
}

it('dims and brightens each dot at its own period, including dots shown later, until stopped', () => {
  const stop = startLivePulse();
  const live = dot('live-pulse');
  const slow = dot('live-pulse live-pulse-slow');
  const dimmed = () => [live.hasAttribute('data-dim'), slow.hasAttribute('data-dim')];
  expect(dimmed()).toEqual([false, false]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([true, false]);
  vi.advanceTimersByTime(SLOW_PULSE_PERIOD_MS / 2 - PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([true, true]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS - SLOW_PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([false, true]);
  stop();
  expect(vi.getTimerCount()).toBe(0);
});

