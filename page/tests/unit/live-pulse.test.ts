// The live dot dims and brightens once each per period, a slow dot at its own
// period, dots shown later join in, and a kind's timer runs only while a dot
// of that kind holds it.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { holdLivePulse, PULSE_PERIOD_MS, SLOW_PULSE_PERIOD_MS } from '../../shell/live-pulse';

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

it('dims and brightens each dot at its own period, including dots shown later, while held', () => {
  const releaseLive = holdLivePulse();
  const live = dot('live-pulse');
  const releaseSlow = holdLivePulse(true);
  const slow = dot('live-pulse live-pulse-slow');
  const dimmed = () => [live.hasAttribute('data-dim'), slow.hasAttribute('data-dim')];
  expect(dimmed()).toEqual([false, false]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([true, false]);
  vi.advanceTimersByTime(SLOW_PULSE_PERIOD_MS / 2 - PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([true, true]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS - SLOW_PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([false, true]);
  releaseLive();
  releaseSlow();
  expect(vi.getTimerCount()).toBe(0);
});

it('runs one timer per kind while any dot of that kind holds it, and none without a dot', () => {
  expect(vi.getTimerCount()).toBe(0);
  const first = holdLivePulse();
  const second = holdLivePulse();
  expect(vi.getTimerCount()).toBe(1); // no slow dot: no slow timer
  const a = dot('live-pulse');
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  const b = dot('live-pulse');
  first();
  first(); // a second release of one dot changes nothing
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect([a.hasAttribute('data-dim'), b.hasAttribute('data-dim')]).toEqual([false, false]); // in step
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect([a.hasAttribute('data-dim'), b.hasAttribute('data-dim')]).toEqual([true, true]);
  second();
  expect(vi.getTimerCount()).toBe(0);
});
