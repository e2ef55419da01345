// What the terminal panel draws over its widget: the scroll-back search bar
// and the hint of the link under the pointer.
import { createEffect, on, Show } from 'solid-js';
import ChevronUp from 'lucide-solid/icons/chevron-up';
import ChevronDown from 'lucide-solid/icons/chevron-down';
import X from 'lucide-solid/icons/x';
import type { TerminalAddons } from './terminal-addons';

const iconButton = {
  display: 'flex',
  'align-items': 'center',
  'justify-content': 'center',
  width: '24px',
  height: '24px',
  padding: 0,
  border: 'none',
  'border-radius': '6px',
  background: 'none',
  color: 'var(--color-fg-muted)',
  cursor: 'pointer',
} as const;

function resultsText(addons: TerminalAddons, term: string): string {
  const results = addons.searchResults();
  if (!term || !results) return '';
  if (results.count === 0) return 'No results';
  return results.index < 0 ? `${results.count}+ matches` : `${results.index + 1} of ${results.count}`;
}

function SearchBar(props: { addons: TerminalAddons }) {
  let field!: HTMLInputElement;
  const term = () => field?.value ?? '';
  // Each press of the shortcut brings the focus back here, with the term selected.
  createEffect(
    on(props.addons.searchRequests, () => {
      field.focus();
      field.select();
    }),
  );

  return (
    <div
      role="search"
      class="terminal-search"
      data-testid="terminal-search"
      style={{
        position: 'absolute',
        top: '8px',
        right: '16px',
        'z-index': 10,
        display: 'flex',
        'align-items': 'center',
        gap: '4px',
        padding: '4px 4px 4px 10px',
        background: 'var(--color-surface)',
        color: 'var(--color-fg)',
        border: '1px solid var(--color-border)',
        'border-radius': '8px',
        'box-shadow': '0 4px 16px rgba(0,0,0,0.35)',
        'font-size': '12px',
      }}
    >
      <input
        ref={field}
        type="text"
        aria-label="Search the terminal"
        placeholder="Search"
        spellcheck={false}
        onInput={(event) => props.addons.findNext(event.currentTarget.value, true)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            props.addons.closeSearch();
          } else if (event.key === 'Enter') {
            event.preventDefault();
            if (event.shiftKey) props.addons.findPrevious(term());
            else props.addons.findNext(term());
          } else if (event.ctrlKey && event.shiftKey && event.code === 'KeyF') {
            event.preventDefault();
            field.select();
          }
        }}
        style={{
          width: '180px',
          border: 'none',
          outline: 'none',
          background: 'none',
          color: 'inherit',
          'font-family': 'inherit',
          'font-size': '12px',
        }}
      />
      <span
        data-testid="terminal-search-results"
        aria-live="polite"
        style={{ 'min-width': '64px', color: 'var(--color-fg-muted)', 'text-align': 'right', 'padding-right': '4px' }}
      >
        {resultsText(props.addons, term())}
      </span>
      <button type="button" title="Previous match" aria-label="Previous match" style={iconButton}
              onClick={() => props.addons.findPrevious(term())}>
        <ChevronUp size={14} />
      </button>
      <button type="button" title="Next match" aria-label="Next match" style={iconButton}
              onClick={() => props.addons.findNext(term())}>
        <ChevronDown size={14} />
      </button>
      <button type="button" title="Close search (Escape)" aria-label="Close search" style={iconButton}
              onClick={() => props.addons.closeSearch()}>
        <X size={14} />
      </button>
    </div>
  );
}

export default function TerminalOverlays(props: { addons: TerminalAddons }) {
  return (
    <>
      <Show when={props.addons.opening() && props.addons.linkHint()}>
        {(hint) => (
          <a
            href={hint().uri}
            target="_blank"
            rel="noopener noreferrer"
            data-testid="terminal-link-target"
            aria-label={`Open ${hint().uri}`}
            tabIndex={-1}
            style={{
              position: 'absolute',
              left: `${hint().box.left}px`,
              top: `${hint().box.top}px`,
              width: `${hint().box.width}px`,
              height: `${hint().box.height}px`,
              'z-index': 9,
              cursor: 'pointer',
            }}
          />
        )}
      </Show>
      <Show when={props.addons.searchOpen()}>
        <SearchBar addons={props.addons} />
      </Show>
      <Show when={props.addons.linkHint()}>
        {(hint) => (
          <div
            role="tooltip"
            data-testid="terminal-link-hint"
            style={{
              position: 'absolute',
              left: `${Math.max(4, hint().x - 8)}px`,
              top: `${hint().y + 18}px`,
              'z-index': 10,
              'max-width': '60%',
              overflow: 'hidden',
              'text-overflow': 'ellipsis',
              'white-space': 'nowrap',
              padding: '4px 8px',
              background: 'var(--color-elevated)',
              color: 'var(--color-fg)',
              border: '1px solid var(--color-border)',
              'border-radius': '6px',
              'font-size': '11px',
              'pointer-events': 'none',
            }}
          >
            <strong style={{ 'font-weight': 600 }}>Ctrl+click</strong> to open {hint().uri}
          </div>
        )}
      </Show>
    </>
  );
}
