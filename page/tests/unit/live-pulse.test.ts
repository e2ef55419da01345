// The live dot dims and brightens once each per period, a slow dot at its own
// period, dots made later join in step, and no timer runs while no dot of its
// kind is on the page.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { PULSE_PERIOD_MS, SLOW_PULSE_PERIOD_MS, pulseLiveDot } from '../../shell/live-pulse';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  document.body.replaceChildren();
  vi.advanceTimersByTime(SLOW_PULSE_PERIOD_MS); // the timers find no dot and stop
  vi.useRealTimers();
});

function dot(className: string): HTMLElement {
  const element = document.createElement('span');
  element.className = className;
  pulseLiveDot(element); // as the element's ref: made, then put in the document
  document.body.append(element);
  return element;
}

it('dims and brightens each dot at its own period, and a dot made later in step with its kind', () => {
  const live = dot('live-pulse');
  const slow = dot('live-pulse live-pulse-slow');
  const dimmed = (...dots: HTMLElement[]) => dots.map((d) => d.hasAttribute('data-dim'));
  expect(dimmed(live, slow)).toEqual([false, false]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(dimmed(live, slow)).toEqual([true, false]);
  const later = dot('live-pulse');
  expect(dimmed(later)).toEqual([true]);
  vi.advanceTimersByTime(SLOW_PULSE_PERIOD_MS / 2 - PULSE_PERIOD_MS / 2);
  expect(dimmed(live, slow)).toEqual([true, true]);
  vi.advanceTimersByTime(PULSE_PERIOD_MS - SLOW_PULSE_PERIOD_MS / 2);
  expect(dimmed(live, later, slow)).toEqual([false, false, true]);
});

it('runs no timer while no dot of its kind is on the page, and starts again for a new dot', () => {
  expect(vi.getTimerCount()).toBe(0);
  const live = dot('live-pulse');
  const slow = dot('live-pulse live-pulse-slow');
  expect(vi.getTimerCount()).toBe(2);
  slow.remove();
  vi.advanceTimersByTime(SLOW_PULSE_PERIOD_MS / 2);
  expect(vi.getTimerCount()).toBe(1); // the slow dot's timer stopped, the live dot's runs on
  live.remove();
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(vi.getTimerCount()).toBe(0);
  const again = dot('live-pulse');
  vi.advanceTimersByTime(PULSE_PERIOD_MS / 2);
  expect(again.hasAttribute('data-dim')).toBe(true);
});
