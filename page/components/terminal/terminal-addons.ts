// The terminal's web links and scroll-back search, through xterm's own
// add-ons: links open in the system browser on Ctrl+click (a hint says so on
// hover), and Ctrl+Shift+F asks for the search bar.
import { createSignal, type Accessor } from 'solid-js';
import type { Terminal } from '@xterm/xterm';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { SearchAddon, type ISearchOptions, type ISearchResultChangeEvent } from '@xterm/addon-search';

/** A link under the pointer: its address and where the pointer is, relative to the panel. */
export interface LinkHint {
  uri: string;
  x: number;
  y: number;
}

export interface SearchResults {
  index: number; // -1 when there are more matches than are highlighted
  count: number;
}

export interface TerminalAddons {
  readonly linkHint: Accessor<LinkHint | null>;
  readonly searchOpen: Accessor<boolean>;
  /** Counts the shortcut's presses, so that each one brings the focus to the search field. */
  readonly searchRequests: Accessor<number>;
  readonly searchResults: Accessor<SearchResults | null>;
  openSearch(): void;
  closeSearch(): void;
  findNext(term: string, incremental?: boolean): void;
  findPrevious(term: string): void;
  /** For the widget's key handler: true when the key was ours (Ctrl+Shift+F). */
  takeKey(event: KeyboardEvent): boolean;
}

// Highlights drawn over the fixed dark palette; the addon wants #RRGGBB.
const SEARCH_DECORATIONS: ISearchOptions['decorations'] = {
  matchBackground: '#3b3b5c',
  matchOverviewRuler: '#a78bfa',
  activeMatchBackground: '#0f766e',
  activeMatchBorder: '#2dd4bf',
  activeMatchColorOverviewRuler: '#2dd4bf',
};

/** Only web addresses leave the app; the host sends a user-started new window to the browser. */
export function openWebAddress(uri: string): boolean {
  let url: URL;
  try {
    url = new URL(uri);
  } catch {
    return false;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
  window.open(url.href, '_blank', 'noopener,noreferrer');
  return true;
}

export const isSearchShortcut = (event: KeyboardEvent) =>
  event.type === 'keydown' && event.ctrlKey && event.shiftKey && !event.altKey && event.code === 'KeyF';

/** Loads both add-ons into `terminal`; `container` is the panel the hint is placed in. */
export function loadTerminalAddons(terminal: Terminal, container: HTMLElement): TerminalAddons {
  const [linkHint, setLinkHint] = createSignal<LinkHint | null>(null);
  const [searchOpen, setSearchOpen] = createSignal(false);
  const [searchResults, setSearchResults] = createSignal<SearchResults | null>(null);
  const [searchRequests, setSearchRequests] = createSignal(0);

  const hintAt = (event: MouseEvent, uri: string) => {
    const box = container.getBoundingClientRect();
    setLinkHint({ uri, x: event.clientX - box.left, y: event.clientY - box.top });
  };
  terminal.loadAddon(
    new WebLinksAddon(
      (event, uri) => {
        // A plain click belongs to selecting and focusing; it only shows the hint.
        if (event.ctrlKey || event.metaKey) openWebAddress(uri);
        else hintAt(event, uri);
      },
      { hover: hintAt, leave: () => setLinkHint(null) },
    ),
  );

  const search = new SearchAddon();
  terminal.loadAddon(search);
  search.onDidChangeResults((results: ISearchResultChangeEvent) =>
    setSearchResults({ index: results.resultIndex, count: results.resultCount }),
  );
  const options = (incremental = false): ISearchOptions => ({ incremental, decorations: SEARCH_DECORATIONS });

  const openSearch = () => {
    setSearchOpen(true);
    setSearchRequests((count) => count + 1);
  };

  return {
    linkHint,
    searchOpen,
    searchResults,
    searchRequests,
    openSearch,
    closeSearch() {
      search.clearDecorations();
      setSearchResults(null);
      setSearchOpen(false);
      terminal.focus(); // back where the student was typing
    },
    findNext(term, incremental = false) {
      if (term) search.findNext(term, options(incremental));
      else {
        search.clearDecorations();
        setSearchResults(null);
      }
    },
    findPrevious(term) {
      if (term) search.findPrevious(term, options());
    },
    takeKey(event) {
      if (!isSearchShortcut(event)) return false;
      event.preventDefault();
      openSearch();
      return true;
    },
  };
}
