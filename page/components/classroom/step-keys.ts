// Alt+Left and Alt+Right move between the steps the student may open, unless
// the focus is in the terminal, where every key belongs to the shell.
import { onCleanup } from 'solid-js';

export interface StepKeysOptions {
  enabled: () => boolean;
  insideTerminal: (target: Node) => boolean;
  back: () => void;
  next: () => void;
}

export function useStepKeys(options: StepKeysOptions): void {
  const onKey = (event: KeyboardEvent) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    if (!options.enabled()) return;
    if (event.target instanceof Node && options.insideTerminal(event.target)) return;
    event.preventDefault();
    if (event.key === 'ArrowLeft') options.back();
    else options.next();
  };
  window.addEventListener('keydown', onKey);
  onCleanup(() => window.removeEventListener('keydown', onKey));
}
