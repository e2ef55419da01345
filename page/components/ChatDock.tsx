// The column at the right edge of both lesson screens where the teaching
// assistant's chat lives, beside the work rather than over it: a narrow rail
// with the chat's button while the chat is closed, a column the student can
// widen or narrow while it is open. The work takes what is left, so nothing
// in it is ever covered.
import { createSignal, onCleanup, onMount, Show, type Accessor, type JSX } from 'solid-js';
import { createDockWidth, DOCK_MIN_PX } from './chat/dock-width';

export { DOCK_MAX_PX, DOCK_MIN_PX, DOCK_RAIL_PX, WORK_MIN_PX, dockDefaultWidth } from './chat/dock-width';

export interface ChatDockControls {
  open: Accessor<boolean>;
  setOpen: (open: boolean) => void;
}

export interface ChatDockProps {
  /** The lesson screen's work: columns, terminal, stream. */
  children: JSX.Element;
  /** The chat, given the dock's open state to follow. */
  chat: (controls: ChatDockControls) => JSX.Element;
}

export default function ChatDock(props: ChatDockProps) {
  const [open, setOpen] = createSignal(false);
  const { setRowWidth, maxWidth, openWidth, width, startDrag, resizeByKey } = createDockWidth(open);
  let row: HTMLDivElement | undefined;

  onMount(() => {
    if (!row) return;
    setRowWidth(row.clientWidth);
    const observer = new ResizeObserver(() => row && setRowWidth(row.clientWidth));
    observer.observe(row);
    onCleanup(() => observer.disconnect());
  });

  return (
    <div ref={row} data-testid="chat-dock-row" class="chat-dock-row">
      {/* Sizes inside the work follow the room it has, not the window's. */}
      <div data-testid="dock-work" class="dock-work">
        {props.children}
      </div>
      <aside
        data-testid="chat-dock"
        class="chat-dock"
        data-open={open() ? 'true' : 'false'}
        aria-label="Teaching assistant"
        style={{ width: `${width()}px` }}
      >
        <Show when={open()}>
          <div
            class="dock-resize-handle focus-ring"
            role="separator"
            aria-orientation="vertical"
            aria-label="Chat width"
            aria-valuenow={openWidth()}
            aria-valuemin={DOCK_MIN_PX}
            aria-valuemax={maxWidth()}
            tabIndex={0}
            title="Drag to resize the chat"
            onPointerDown={startDrag}
            onKeyDown={resizeByKey}
          />
        </Show>
        {props.chat({ open, setOpen })}
      </aside>
    </div>
  );
}
