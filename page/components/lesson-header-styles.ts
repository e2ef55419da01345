// The top bar both lesson screens share, the live class's and the self-paced
// view's: its box, and the lesson title that takes the room left in it.
import type { JSX } from 'solid-js';

export const LESSON_HEADER_BAR: JSX.CSSProperties = {
  height: '52px',
  'flex-shrink': 0,
  display: 'flex',
  'align-items': 'center',
  gap: '12px',
  padding: '0 16px',
  background: 'var(--color-surface)',
  'border-bottom': '1px solid var(--color-border)',
  'box-sizing': 'border-box',
};

export const LESSON_TITLE: JSX.CSSProperties = {
  flex: 1,
  'min-width': 0,
  'font-size': '15px',
  'font-weight': 600,
  overflow: 'hidden',
  'text-overflow': 'ellipsis',
  'white-space': 'nowrap',
};
