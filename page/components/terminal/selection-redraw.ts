// xterm asks for its selection to be redrawn on every scroll, and its DOM
// renderer answers by redrawing every row, selection or not. In a flood the
// screen scrolls on every write, so each frame drew the whole screen twice:
// once for the new rows, once more for a selection that is not there. A
// selection change from none to none is passed over here (an empty one, as
// a click leaves, draws nothing either); any other goes on
// as before. The animation frame xterm asks for to make that redraw is not
// asked for either while nothing is selected or drawn as selected: it would
// otherwise be a frame of its own between the widget's drawings.

import type { Terminal } from '@xterm/xterm';
import { renderService } from './xterm-render-service';

/** The part of xterm's render service used here (xterm 6's own, not in its published types). */
interface SelectionRedraw {
  handleSelectionChanged(start: unknown, end: unknown, columnSelectMode: boolean): void;
}

/** The part of xterm's selection service used here (xterm 6's own, not in its published types). */
interface SelectionRefresh {
  readonly hasSelection: boolean;
  refresh(isLinuxMouseSelection?: boolean): void;
}

/** xterm's selection service, or nothing where it is not what this module expects. */
function selectionService(terminal: Terminal): SelectionRefresh | undefined {
  const service = (terminal as unknown as { _core?: { _selectionService?: Partial<SelectionRefresh> } })._core
    ?._selectionService;
  if (!service || typeof service.refresh !== 'function' || typeof service.hasSelection !== 'boolean') return undefined;
  return service as SelectionRefresh;
}

/** No selection, or one that ends where it starts (a click leaves one). */
function empty(start: unknown, end: unknown): boolean {
  if (!Array.isArray(start) || !Array.isArray(end)) return true;
  return start[0] === end[0] && start[1] === end[1];
}

/**
 * From now on, a selection redraw with no selection before and none after
 * draws nothing, and is not asked for. Returns the operation that undoes
 * this. Where xterm's render service is not what it expects, nothing is done.
 */
export function skipEmptySelectionRedraws(terminal: Terminal): () => void {
  const service = renderService(terminal) as Partial<SelectionRedraw> | undefined;
  if (!service || typeof service.handleSelectionChanged !== 'function') return () => {};
  if (Object.prototype.hasOwnProperty.call(service, 'handleSelectionChanged')) return () => {};
  const redraw = service.handleSelectionChanged;
  // Unknown at first: the first change always goes through.
  let selected = true;
  function handleSelectionChanged(this: SelectionRedraw, start: unknown, end: unknown, columnSelectMode: boolean) {
    const now = !empty(start, end);
    if (!now && !selected) return;
    selected = now;
    redraw.call(this, start, end, columnSelectMode);
  }
  service.handleSelectionChanged = handleSelectionChanged;
  // Every change of the selection asks for a redraw again, so one asked for
  // with nothing selected, and nothing drawn as selected, can only draw nothing.
  const selection = selectionService(terminal);
  const ownRefresh = selection && !Object.prototype.hasOwnProperty.call(selection, 'refresh') ? selection.refresh : undefined;
  function refresh(this: SelectionRefresh, isLinuxMouseSelection?: boolean) {
    if (!selected && !this.hasSelection) return;
    ownRefresh!.call(this, isLinuxMouseSelection);
  }
  if (selection && ownRefresh) selection.refresh = refresh;
  return () => {
    if (service.handleSelectionChanged === handleSelectionChanged) delete service.handleSelectionChanged;
    if (selection && selection.refresh === refresh) delete (selection as Partial<SelectionRefresh>).refresh;
  };
}
