// xterm's render service (xterm 6's own, not in its published types), the
// one way this panel reaches it: an xterm upgrade is checked here and in the
// modules that use it (draw-at-once, draw-seldom-when-behind, selection-redraw).

import type { Terminal } from '@xterm/xterm';

/** The terminal's render service, or nothing where xterm has none where expected. */
export function renderService(terminal: Terminal): Record<string, unknown> | undefined {
  const service = (terminal as unknown as { _core?: { _renderService?: unknown } })._core?._renderService;
  return service && typeof service === 'object' ? (service as Record<string, unknown>) : undefined;
}
