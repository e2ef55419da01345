import { describe, expect, it } from 'vitest';
import {
  allowedStepIndex,
  followLiveCursor,
  followPushedCursor,
  goToStep,
  isBehindLive,
  selectLesson,
} from '../../modules/classroom-position';
import type { Lesson } from '../../modules/courses';

const lesson = (id: string, stepCount: number): Lesson => ({
  id,
  steps: Array.from({ length: stepCount }, (_, i) => ({ step_id: `${id}-${i}`, title: `Step ${i}` })),
});
// Lesson 0 has 5 steps, lesson 1 has 2, lesson 2 none.
const LESSONS = [lesson('a', 5), lesson('b', 2), lesson('c', 0)];

describe('following the live cursor', () => {
  // previous live cursor, new live cursor, viewed [lesson, step], lessons → viewed, step video closes, remembered
  it.each([
    ['no live cursor forgets the previous one', 'c.0.2.0', null, [0, 1], LESSONS, [0, 1], false, null],
    ['first cursor moves the view', null, 'c.1.1.0', [0, 0], LESSONS, [1, 1], false, 'c.1.1.0'],
    ['a cursor before the lesson list is not remembered', null, 'c.0.3.0', [0, 0], null, [0, 0], false, null],
    ['so the list arriving moves to it', null, 'c.0.3.0', [0, 0], LESSONS, [0, 3], false, 'c.0.3.0'],
    ['an empty list remembers without moving', null, 'c.0.3.0', [0, 0], [], [0, 0], false, 'c.0.3.0'],
    ['another lesson: jump to its live step', 'c.0.4.0', 'c.1.1.0', [0, 2], LESSONS, [1, 1], true, 'c.1.1.0'],
    ['another lesson, even for a student elsewhere', 'c.0.4.0', 'c.1.0.0', [0, 0], LESSONS, [1, 0], true, 'c.1.0.0'],
    ['next step: a student on the old step follows', 'c.0.2.0', 'c.0.3.0', [0, 2], LESSONS, [0, 3], true, 'c.0.3.0'],
    ['next step: a student already there stays', 'c.0.2.0', 'c.0.3.0', [0, 3], LESSONS, [0, 3], true, 'c.0.3.0'],
    ['next step: a student who went back stays', 'c.0.2.0', 'c.0.3.0', [0, 0], LESSONS, [0, 0], true, 'c.0.3.0'],
    ['next step: a student in another lesson stays', 'c.1.0.0', 'c.1.1.0', [0, 4], LESSONS, [0, 4], true, 'c.1.1.0'],
    ['step back: the student follows', 'c.0.3.0', 'c.0.1.0', [0, 3], LESSONS, [0, 1], true, 'c.0.1.0'],
    ['a later action of the same step changes nothing', 'c.0.2.0', 'c.0.2.3', [0, 1], LESSONS, [0, 1], false, 'c.0.2.3'],
    ['a step beyond the lesson is clamped to its last', 'c.1.1.0', 'c.1.7.0', [1, 1], LESSONS, [1, 1], true, 'c.1.7.0'],
    ['a lesson without steps keeps step 0', 'c.2.0.0', 'c.2.1.0', [2, 0], LESSONS, [2, 0], true, 'c.2.1.0'],
  ] as const)('%s', (_name, previous, live, [vl, vs], lessons, [el, es], closes, remembered) => {
    const result = followLiveCursor({ previous, viewed: { lesson: vl, step: vs } }, live, lessons as Lesson[] | null);
    expect(result).toEqual({ viewed: { lesson: el, step: es }, closeStepVideo: closes, previous: remembered });
  });
});

describe('following a pushed cursor', () => {
  it.each([
    ['moves to its lesson and step', 'other.2.1.4', 'c.0.0.0', { lesson: 2, step: 1 }],
    ['moves without a live cursor (the store at open)', 'c.1.0.0', null, { lesson: 1, step: 0 }],
    ['repeating the live position moves nobody', 'c.0.3.0', 'c.0.3.0', null],
    ['a later action of the live step moves nobody', 'c.0.3.2', 'c.0.3.0', null],
    ['no cursor', null, 'c.0.3.0', null],
  ] as const)('%s', (_name, pushed, live, expected) => {
    expect(followPushedCursor(pushed, live)).toEqual(expected);
  });
});

describe('position rules', () => {
  it('allows steps up to the live step in the live lesson only', () => {
    const steps = LESSONS[0].steps!;
    expect(allowedStepIndex(steps, true, true, 2)).toBe(2);
    expect(allowedStepIndex(steps, true, true, 9)).toBe(4);
    expect(allowedStepIndex(steps, false, true, 2)).toBe(4);
    expect(allowedStepIndex(steps, true, false, 2)).toBe(4);
    expect(allowedStepIndex([], true, true, 2)).toBe(-1);
  });

  it.each([
    ['an earlier step', { lesson: 0, step: 1 }, 'c.0.2.0', true, true],
    ['an earlier lesson', { lesson: 0, step: 4 }, 'c.1.0.0', true, true],
    ['the live step with a later action is not behind', { lesson: 0, step: 2 }, 'c.0.2.3', true, false],
    ['ahead of live', { lesson: 1, step: 0 }, 'c.0.2.0', true, false],
    ['not live', { lesson: 0, step: 0 }, 'c.0.2.0', false, false],
    ['no live cursor', { lesson: 0, step: 0 }, null, true, false],
  ] as const)('behind live: %s', (_name, viewed, cursor, live, expected) => {
    expect(isBehindLive(viewed, cursor, live)).toBe(expected);
  });

  it('selects a lesson at the live step only when it is the live lesson', () => {
    expect(selectLesson(1, true, 1, 3)).toEqual({ lesson: 1, step: 3 });
    expect(selectLesson(0, true, 1, 3)).toEqual({ lesson: 0, step: 0 });
    expect(selectLesson(1, false, 1, 3)).toEqual({ lesson: 1, step: 0 });
  });

  it('clamps a step button to the allowed range', () => {
    expect([goToStep(3, 2), goToStep(-1, 2), goToStep(1, 2), goToStep(0, -1)]).toEqual([2, 0, 1, null]);
  });
});
