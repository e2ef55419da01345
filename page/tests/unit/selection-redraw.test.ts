// Selection redraws in the terminal widget: passed over only when nothing was
// selected before and nothing is after.
import { expect, it } from 'vitest';
import type { Terminal } from '@xterm/xterm';
import { skipEmptySelectionRedraws } from '../../components/terminal/selection-redraw';

function fakeTerminal() {
  const drawn: unknown[] = [];
  class RenderService {
    handleSelectionChanged(start: unknown, end: unknown) {
      drawn.push([start, end]);
    }
  }
  const terminal = { _core: { _renderService: new RenderService() } };
  return { terminal: terminal as unknown as Terminal, service: terminal._core._renderService, drawn };
}

const A: [number, number] = [0, 3];
const B: [number, number] = [5, 3];

it('redraws a selection made, changed or cleared, and skips none after none', () => {
  const { terminal, service, drawn } = fakeTerminal();
  const stop = skipEmptySelectionRedraws(terminal);
  const steps: Array<[unknown, unknown, boolean]> = [
    [undefined, undefined, true], // the first always draws
    [undefined, undefined, false], // a scroll with nothing selected
    [A, A, false], // a click: empty
    [A, B, true], // selected
    [A, B, true], // scrolled with the selection
    [undefined, undefined, true], // cleared: the highlight must go
    [undefined, undefined, false],
  ];
  for (const [start, end, draws] of steps) {
    const before = drawn.length;
    service.handleSelectionChanged(start, end);
    expect([start, end, drawn.length > before]).toEqual([start, end, draws]);
  }
  stop();
  service.handleSelectionChanged(undefined, undefined);
  expect(drawn.at(-1)).toEqual([undefined, undefined]);
  expect(drawn).toHaveLength(5);
});

it('does nothing where the widget has no such render service', () => {
  expect(() => skipEmptySelectionRedraws({} as Terminal)()).not.toThrow();
});

it('asks for no selection frame while nothing is selected or drawn as selected', () => {
  const { terminal, service, drawn } = fakeTerminal();
  const asked: boolean[] = [];
  class SelectionService {
    selection: [unknown, unknown] = [undefined, undefined];
    get hasSelection() {
      const [start, end] = this.selection as [[number, number]?, [number, number]?];
      return !!start && !!end && (start[0] !== end[0] || start[1] !== end[1]);
    }
    refresh() {
      asked.push(true);
      // The frame asked for redraws what is selected then.
      service.handleSelectionChanged(...this.selection);
    }
  }
  const selection = new SelectionService();
  (terminal as unknown as { _core: { _selectionService: SelectionService } })._core._selectionService = selection;
  const stop = skipEmptySelectionRedraws(terminal);
  // selection before the refresh, frames asked for so far, redraws so far
  const steps: Array<[[unknown, unknown], number, number]> = [
    [[undefined, undefined], 1, 1], // the first goes through
    [[undefined, undefined], 1, 1], // scrolls with nothing selected: no frame
    [[A, A], 1, 1], // a click leaves an empty one
    [[A, B], 2, 2], // selected
    [[A, B], 3, 3], // scrolled with it
    [[undefined, undefined], 4, 4], // cleared: the highlight goes
    [[undefined, undefined], 4, 4],
  ];
  for (const [now, frames, redraws] of steps) {
    selection.selection = now;
    selection.refresh();
    expect([now, asked.length, drawn.length]).toEqual([now, frames, redraws]);
  }
  stop();
  selection.refresh();
  expect(asked).toHaveLength(5);
});
