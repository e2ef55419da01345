// The terminal's web links and scroll-back search, through xterm's own
// add-ons: links open in the system browser on Ctrl+click (a hint says so on
// hover), and Ctrl+Shift+F asks for the search bar.
//
// While Ctrl is held over a link, a real link element lies over its cells,
// so the click is the user's own click on a link: the desktop host hands
// exactly those to the system browser, and nothing a script does can.
import { createSignal, type Accessor } from 'solid-js';
import type { IBufferRange, Terminal } from '@xterm/xterm';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { SearchAddon, type ISearchOptions, type ISearchResultChangeEvent } from '@xterm/addon-search';

/** A link under the pointer: its address, where the pointer is and the box of its cells, relative to the panel. */
export interface LinkHint {
  uri: string;
  x: number;
  y: number;
  box: { left: number; top: number; width: number; height: number };
}

export interface SearchResults {
  index: number; // -1 when there are more matches than are highlighted
  count: number;
}

export interface TerminalAddons {
  readonly linkHint: Accessor<LinkHint | null>;
  /** Ctrl (or the Command key) is held: a click on the link opens it. */
  readonly opening: Accessor<boolean>;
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
  dispose(): void;
}

// Highlights drawn over the fixed dark palette; the addon wants #RRGGBB.
const SEARCH_DECORATIONS: ISearchOptions['decorations'] = {
  matchBackground: '#3b3b5c',
  matchOverviewRuler: '#a78bfa',
  activeMatchBackground: '#0f766e',
  activeMatchBorder: '#2dd4bf',
  activeMatchColorOverviewRuler: '#2dd4bf',
};

/** Only web addresses leave the app; where no link element took the click (no host), a new window. */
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

  const [opening, setOpening] = createSignal(false);

  const hintAt = (event: MouseEvent, uri: string, range: IBufferRange) => {
    const panel = container.getBoundingClientRect();
    const screen = container.querySelector('.xterm-screen')?.getBoundingClientRect() ?? panel;
    const cellWidth = screen.width / terminal.cols;
    const cellHeight = screen.height / terminal.rows;
    // Buffer cells count from 1; a link over several rows gets their whole width.
    const firstRow = range.start.y - 1 - terminal.buffer.active.viewportY;
    const oneRow = range.start.y === range.end.y;
    const left = oneRow ? range.start.x - 1 : 0;
    const right = oneRow ? range.end.x : terminal.cols;
    setLinkHint({
      uri,
      x: event.clientX - panel.left,
      y: event.clientY - panel.top,
      box: {
        left: screen.left - panel.left + left * cellWidth,
        top: screen.top - panel.top + firstRow * cellHeight,
        width: (right - left) * cellWidth,
        height: (range.end.y - range.start.y + 1) * cellHeight,
      },
    });
  };
  const pointerOnLink = (event: MouseEvent) => {
    const hint = linkHint();
    if (!hint) return false;
    const panel = container.getBoundingClientRect();
    const [x, y] = [event.clientX - panel.left, event.clientY - panel.top];
    const { left, top, width, height } = hint.box;
    return x >= left && x < left + width && y >= top && y < top + height;
  };
  const followModifier = (event: MouseEvent | KeyboardEvent) => setOpening(event.ctrlKey || event.metaKey);
  // The link element over the cells takes the pointer from the widget, which
  // then reports leaving the link: the hint goes only once the pointer has.
  const onPointerMove = (event: MouseEvent) => {
    followModifier(event);
    if (linkHint() && !pointerOnLink(event)) setLinkHint(null);
  };
  const onPointerLeave = () => setLinkHint(null);
  container.addEventListener('mousemove', onPointerMove);
  container.addEventListener('mouseleave', onPointerLeave);
  window.addEventListener('keydown', followModifier);
  window.addEventListener('keyup', followModifier);
  const forgetModifier = () => setOpening(false);
  window.addEventListener('blur', forgetModifier);
  terminal.loadAddon(
    new WebLinksAddon(
      // Without Ctrl the widget has the click (selecting, focusing): the hint says what to do.
      (event, uri) => {
        if (event.ctrlKey || event.metaKey) openWebAddress(uri);
      },
      {
        // The add-on declares a viewport range but passes the link's buffer range.
        hover: (event, uri, range) => {
          followModifier(event);
          hintAt(event, uri, range as unknown as IBufferRange);
        },
        leave: (event) => {
          if (!pointerOnLink(event)) setLinkHint(null);
        },
      },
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
    opening,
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
    dispose() {
      container.removeEventListener('mousemove', onPointerMove);
      container.removeEventListener('mouseleave', onPointerLeave);
      window.removeEventListener('keydown', followModifier);
      window.removeEventListener('keyup', followModifier);
      window.removeEventListener('blur', forgetModifier);
    },
  };
}
