// The header's keyboard button and the list of the lesson screen's keys it
// opens; Escape or a press elsewhere closes the list.
import { createSignal, For, onCleanup, Show } from 'solid-js';
import Keyboard from 'lucide-solid/icons/keyboard';
import HeaderButton from '../HeaderButton';

/** The keys of the lesson screen, listed under the header's keyboard button. */
export const SHORTCUTS = [
  { keys: ['Alt', '←'], what: 'Previous step' },
  { keys: ['Alt', '→'], what: 'Next step' },
  { keys: ['Esc', 'Tab'], what: 'Leave the terminal (one after the other)' },
  { keys: ['Ctrl', 'Shift', 'F'], what: 'Search the terminal' },
] as const;

export default function ShortcutsButton() {
  const [open, setOpen] = createSignal(false);
  let box: HTMLDivElement | undefined;
  let button: HTMLButtonElement | undefined;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && open()) {
      setOpen(false);
      button?.focus();
    }
  };
  const onPointer = (event: PointerEvent) => {
    if (open() && box && !box.contains(event.target as Node)) setOpen(false);
  };
  window.addEventListener('keydown', onKey);
  window.addEventListener('pointerdown', onPointer);
  onCleanup(() => {
    window.removeEventListener('keydown', onKey);
    window.removeEventListener('pointerdown', onPointer);
  });
  return (
    <div ref={box} style={{ position: 'relative', 'flex-shrink': 0 }}>
      <HeaderButton
        ref={button}
        shape="icon"
        title="Keyboard shortcuts"
        aria-label="Keyboard shortcuts"
        aria-expanded={open()}
        aria-controls="classroom-shortcuts"
        onClick={() => setOpen(!open())}
      >
        <Keyboard size={14} />
      </HeaderButton>
      <Show when={open()}>
        <div id="classroom-shortcuts" data-testid="shortcuts" class="shortcuts-popover">
          <h2 style={{ margin: '0 0 8px', 'font-size': '12px', 'font-weight': 600 }}>Keyboard shortcuts</h2>
          <dl style={{ margin: 0, display: 'grid', 'grid-template-columns': 'auto 1fr', gap: '6px 12px', 'align-items': 'center' }}>
            <For each={SHORTCUTS}>
              {(shortcut) => (
                <>
                  <dt style={{ 'white-space': 'nowrap' }}>
                    <For each={shortcut.keys}>{(key, i) => (<>{i() > 0 ? ' ' : ''}<kbd>{key}</kbd></>)}</For>
                  </dt>
                  <dd style={{ margin: 0 }}>{shortcut.what}</dd>
                </>
              )}
            </For>
          </dl>
        </div>
      </Show>
    </div>
  );
}
