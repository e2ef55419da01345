import { describe, expect, it } from 'vitest';
import { classLiveTag, courseOfTag, LiveGoingDetector } from '../../components/lobby/live-going';

describe('LiveGoingDetector', () => {
  it('counts each change from not live to live once, never the first delivery', () => {
    const detector = new LiveGoingDetector();
    const seen = (
      [
        ['a', true], // live when the app opened: no news
        ['b', false],
        ['b', true], // went live
        ['b', true], // the instructor moved on: still the same class
        ['a', true],
        ['b', false],
        ['b', true], // a new class
        ['a', false],
        ['a', true],
      ] as const
    ).map(([course, live]) => detector.deliver(course, live));
    expect(seen).toEqual([false, false, true, false, false, false, true, false, true]);
  });

  it('starts afresh for a course followed again', () => {
    const detector = new LiveGoingDetector();
    detector.deliver('a', false);
    detector.deliver('b', false);
    detector.keepOnly(new Set(['b']));
    expect(detector.deliver('a', true)).toBe(false);
    expect(detector.deliver('b', true)).toBe(true);
  });
});

describe('notification tags', () => {
  it.each([
    [classLiveTag('python-live'), 'python-live'],
    ['class-live:', null],
    ['other:python-live', null],
    [42, null],
    [undefined, null],
  ])('%s names %s', (tag, course) => expect(courseOfTag(tag)).toBe(course));
});
