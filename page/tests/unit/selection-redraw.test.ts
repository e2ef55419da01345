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
