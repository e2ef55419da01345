// The column at the right edge of both lesson screens where the teaching
// assistant's chat lives, beside the work rather than over it: a narrow rail
// with the chat's button while the chat is closed, a column the student can
// widen or narrow while it is open. The work takes what is left, so nothing
// in it is ever covered.
import { createSignal, onCleanup, onMount, Show, type Accessor, type JSX } from 'solid-js';

export const DOCK_RAIL_PX = 48;
export const DOCK_MIN_PX = 280;
export const DOCK_MAX_PX = 600;
/** What the work keeps, at the least, however wide the chat is dragged: room for the lesson columns and a terminal of some 200 px. */
export const WORK_MIN_PX = 700;
/** The open chat's width when the student has set none: narrower in narrow windows. */
export const dockDefaultWidth = (rowWidth: number) => Math.round(Math.min(360, Math.max(DOCK_MIN_PX, rowWidth * 0.3)));
const WIDTH_KEY = 'tvr_chat_width';
const KEY_STEP_PX = 16;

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

function storedWidth(): number | null {
  try {
    const value = Number(localStorage.getItem(WIDTH_KEY));
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

export default function ChatDock(props: ChatDockProps) {
  const [open, setOpen] = createSignal(false);
  const [rowWidth, setRowWidth] = createSignal(typeof window === 'undefined' ? 1440 : window.innerWidth);
  const [chosenWidth, setChosenWidth] = createSignal<number | null>(storedWidth());
  let row: HTMLDivElement | undefined;

  onMount(() => {
    if (!row) return;
    setRowWidth(row.clientWidth);
    const observer = new ResizeObserver(() => row && setRowWidth(row.clientWidth));
    observer.observe(row);
    onCleanup(() => observer.disconnect());
  });

  // The chosen width is kept as chosen; what is shown is held between the
  // limits the window allows now, so a wide chat from a big window never
  // crowds the work out of a small one.
  const maxWidth = () => Math.max(DOCK_MIN_PX, Math.min(DOCK_MAX_PX, rowWidth() - WORK_MIN_PX));
  const clamp = (width: number) => Math.round(Math.min(Math.max(width, DOCK_MIN_PX), maxWidth()));
  const openWidth = () => clamp(chosenWidth() ?? dockDefaultWidth(rowWidth()));
  const width = () => (open() ? openWidth() : DOCK_RAIL_PX);

  const choose = (value: number) => {
    const next = clamp(value);
    setChosenWidth(next);
    try {
      localStorage.setItem(WIDTH_KEY, String(next));
    } catch {
      // Storage refused (private mode): the width lasts for this visit.
    }
  };

  const startDrag = (event: PointerEvent) => {
    if (event.button !== 0) return;
    const handle = event.currentTarget as HTMLElement;
    handle.setPointerCapture(event.pointerId);
    const startX = event.clientX;
    const startWidth = openWidth();
    const move = (moved: PointerEvent) => choose(startWidth + (startX - moved.clientX));
    const end = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
    event.preventDefault();
  };

  const resizeByKey = (event: KeyboardEvent) => {
    // Alt+←/→ move through the steps, wherever the focus is.
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const by = { ArrowLeft: KEY_STEP_PX, ArrowRight: -KEY_STEP_PX }[event.key];
    if (by !== undefined) choose(openWidth() + by);
    else if (event.key === 'Home') choose(DOCK_MIN_PX);
    else if (event.key === 'End') choose(maxWidth());
    else return;
    event.preventDefault();
  };

  return (
    <div ref={row} data-testid="chat-dock-row" style={{ flex: 1, 'min-height': 0, display: 'flex' }}>
      {/* Sizes inside the work follow the room it has, not the window's. */}
      <div data-testid="dock-work" style={{ flex: 1, 'min-width': 0, display: 'flex', 'flex-direction': 'column', position: 'relative', 'container-type': 'inline-size' }}>
        {props.children}
      </div>
      <aside
        data-testid="chat-dock"
        data-open={open() ? 'true' : 'false'}
        aria-label="Teaching assistant"
        style={{
          position: 'relative',
          width: `${width()}px`,
          'flex-shrink': 0,
          display: 'flex',
          'flex-direction': 'column',
          'min-height': 0,
          background: 'var(--color-surface)',
          'border-left': '1px solid var(--color-border)',
          'box-sizing': 'border-box',
        }}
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
