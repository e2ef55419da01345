// The chat dock's width: the student's choice, kept in local storage, held
// between the limits the window allows now; changed by dragging the dock's
// edge or with the arrow keys on it.
import { createSignal, type Accessor } from 'solid-js';

export const DOCK_RAIL_PX = 48;
export const DOCK_MIN_PX = 280;
export const DOCK_MAX_PX = 600;
/** What the work keeps, at the least, however wide the chat is dragged: room for the lesson columns and a terminal of some 200 px. */
export const WORK_MIN_PX = 700;
/** The open chat's width when the student has set none: narrower in narrow windows. */
export const dockDefaultWidth = (rowWidth: number) => Math.round(Math.min(360, Math.max(DOCK_MIN_PX, rowWidth * 0.3)));
const WIDTH_KEY = 'tvr_chat_width';
const KEY_STEP_PX = 16;

function storedWidth(): number | null {
  try {
    const value = Number(localStorage.getItem(WIDTH_KEY));
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

export function createDockWidth(open: Accessor<boolean>) {
  const [rowWidth, setRowWidth] = createSignal(typeof window === 'undefined' ? 1440 : window.innerWidth);
  const [chosenWidth, setChosenWidth] = createSignal<number | null>(storedWidth());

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

  return { setRowWidth, maxWidth, openWidth, width, startDrag, resizeByKey };
}
