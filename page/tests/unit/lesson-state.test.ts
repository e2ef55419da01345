import { createComputed, createRoot } from 'solid-js';
import { describe, expect, it } from 'vitest';
import {
  codeSnippet,
  compareCursors,
  cursor,
  dispatchAction,
  formatCursor,
  layoutMode,
  parseCursor,
  setCodeSnippet,
  setLayoutMode,
  setStepVideo,
  stepVideo,
} from '../../modules/lesson-state';

describe('lesson cursor', () => {
  it.each([
    ['c.1.2.0', 'c.1.2.1', -1],
    ['c.1.10.0', 'c.1.9.5', 1],
    ['c.2', 'c.2.0.0', 0],
    ['a.0.3.0', 'b.0.3.0', 0],
    ['c.3.0.0', 'c.2.9.9', 1],
    ['c.1.2.7', 'c.1.2', 1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareCursors(a, b))).toBe(sign);
  });

  it('parses and formats', () => {
    expect(parseCursor('python-live.2.3.0')).toEqual({ courseId: 'python-live', lesson: 2, step: 3, action: 0 });
    expect(parseCursor('c.4')).toEqual({ courseId: 'c', lesson: 4, step: 0, action: 0 });
    expect(formatCursor('c', 1, 10, 0)).toBe('c.1.10.0');
  });
});

/** Counts the notifications each cell sends while `run` dispatches. */
function notifications(run: () => void) {
  const counts = { cursor: 0, layoutMode: 0, codeSnippet: 0, stepVideo: 0 };
  createRoot((dispose) => {
    createComputed(() => (cursor(), counts.cursor++));
    createComputed(() => (layoutMode(), counts.layoutMode++));
    createComputed(() => (codeSnippet(), counts.codeSnippet++));
    createComputed(() => (stepVideo(), counts.stepVideo++));
    run();
    dispose();
  });
  // Each effect ran once at creation.
  return { cursor: counts.cursor - 1, layoutMode: counts.layoutMode - 1, codeSnippet: counts.codeSnippet - 1, stepVideo: counts.stepVideo - 1 };
}

describe('dispatchAction', () => {
  it.each([
    [{ action: 'layout', mode: 'focus_terminal', cursor: 'c.0.1.0' }, { cursor: 'c.0.1.0', layoutMode: 'focus_terminal' }],
    [{ action: 'layout' }, { layoutMode: 'focus_terminal' }],
    [{ action: 'code_snippet', code: 'print(1)', language: 'python' }, { codeSnippet: { code: 'print(1)', language: 'python' } }],
    [{ action: 'code_snippet', language: 'go' }, { codeSnippet: { code: '', language: 'go' } }],
    [{ action: 'step_video', url: 'abcdefghijk' }, { stepVideo: { url: 'abcdefghijk', placement: 'full', title: null } }],
    [
      { action: 'step_video', url: 'https://v/1.mp4', placement: 'overlay', title: 'Loops' },
      { stepVideo: { url: 'https://v/1.mp4', placement: 'overlay', title: 'Loops' } },
    ],
    [{ action: 'step_video', url: 'x', placement: null, title: null }, { stepVideo: { url: 'x', placement: 'full', title: null } }],
    [{ action: 'step_video', url: '' }, { stepVideo: null }],
    [{ action: 'step_video', url: 'x' }, { stepVideo: { url: 'x', placement: 'full', title: null } }],
    [{ action: 'step_video' }, { stepVideo: null }],
    [{ action: 'slide', step_id: 's2', cursor: 'c.0.2.0' }, { cursor: 'c.0.2.0' }],
    [{ action: 'never-heard-of', cursor: 'c.0.3.1' }, { cursor: 'c.0.3.1' }],
    [{ action: 'pause', cursor: '' }, { cursor: 'c.0.3.1' }],
    [{ action: 'navigate_lesson', lessonId: 'l2', cursor: 7 }, { cursor: 'c.0.3.1' }],
    ['layout', {}],
    [null, {}],
  ])('%j', (record, expected) => {
    dispatchAction(record);
    const state = { cursor: cursor(), layoutMode: layoutMode(), codeSnippet: codeSnippet(), stepVideo: stepVideo() };
    expect(state).toMatchObject(expected);
  });

  it('notifies texts on a changed value and records on a new identity', () => {
    setLayoutMode('lesson_view');
    dispatchAction({ action: 'pause', cursor: 'c.1.0.0' });
    const snippet = { action: 'code_snippet', code: 'x', language: 'js', cursor: 'c.1.0.0' };
    const video = { action: 'step_video', url: 'x', cursor: 'c.1.0.0' };
    const counts = notifications(() => {
      dispatchAction(snippet);
      setCodeSnippet(null); // dismissed
      dispatchAction(snippet); // the same record shows again
      dispatchAction(snippet); // and is a new record even while shown
      dispatchAction(video);
      setStepVideo(null); // closed
      dispatchAction(video);
      dispatchAction({ action: 'layout', mode: 'lesson_view', cursor: 'c.1.0.0' });
    });
    expect(counts).toEqual({ cursor: 0, layoutMode: 0, codeSnippet: 4, stepVideo: 3 });
  });
});
