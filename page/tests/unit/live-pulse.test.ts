// The live dot dims and brightens once each per period, a slow dot at its own
// period, dots shown later join in, a kind's timer runs only while a dot of
// that kind holds it, and every dot changes on the same grid of the wall
// clock, whenever and wherever it was shown.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { holdLivePulse, nextPulseChange, PULSE_PERIOD_MS, SLOW_PULSE_PERIOD_MS } from '../../shell/live-pulse';

// A time on both kinds' grids (a whole multiple of both periods).
const ON_GRID = 1_800_000_000_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(ON_GRID);
});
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

it('changes dots shown at different times, in different documents, at the same moments of the wall clock', () => {
  vi.setSystemTime(ON_GRID + 100);
  const releaseHere = holdLivePulse();
  const here = dot('live-pulse');
  vi.advanceTimersByTime(300); // ON_GRID + 400
  const other = document.implementation.createHTMLDocument('');
  const there = other.createElement('span');
  there.className = 'live-pulse';
  other.body.append(there);
  const releaseThere = holdLivePulse(false, other);
  const dimmed = () => [here.hasAttribute('data-dim'), there.hasAttribute('data-dim')];
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2 - 400 - 1); // just before the grid's next half period
  expect(dimmed()).toEqual([false, false]);
  vi.advanceTimersByTime(1);
  expect(dimmed()).toEqual([true, true]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(dimmed()).toEqual([false, false]);
  releaseHere();
  releaseThere();
  expect(vi.getTimerCount()).toBe(0);
});

it('stays on the grid after a stall, without catching up on the changes it missed', () => {
  const release = holdLivePulse();
  const live = dot('live-pulse');
  vi.setSystemTime(ON_GRID + 20 * PULSE_PERIOD_MS + 100); // the machine slept; the timer is now late
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2); // the late timer fires, once
  expect(live.hasAttribute('data-dim')).toBe(true);
  expect(vi.getTimerCount()).toBe(1);
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2 - 100 - 1); // just before the grid's next change (+ 1.5 periods)
  expect(live.hasAttribute('data-dim')).toBe(true);
  vi.advanceTimersByTime(1);
  expect(live.hasAttribute('data-dim')).toBe(false);
  release();
});

it('names the next change on the grid of the wall clock', () => {
  const half = PULSE_PERIOD_MS / 2;
  for (const [now, at, dim] of [
    [ON_GRID, ON_GRID + half, true],
    [ON_GRID + half - 1, ON_GRID + half, true],
    [ON_GRID + half, ON_GRID + 2 * half, false],
    [ON_GRID + 3 * half + 1, ON_GRID + 4 * half, false],
  ] as const) {
    expect(nextPulseChange(PULSE_PERIOD_MS, now)).toEqual({ at, dim });
  }
});
