import { createSignal, type Accessor } from 'solid-js';

/** Whether the pointer is over an element, with the handlers that track it. */
export function createHover(): [Accessor<boolean>, { onMouseEnter: () => void; onMouseLeave: () => void }] {
  const [hovered, setHovered] = createSignal(false);
  return [hovered, { onMouseEnter: () => setHovered(true), onMouseLeave: () => setHovered(false) }];
}
