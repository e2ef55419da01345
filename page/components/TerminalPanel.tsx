// The student's own shell inside a lesson screen: an xterm.js widget fitted
// to its parent and a host PTY session kept in step with it.
import { createEffect, createSignal, on, onCleanup, onMount, Show } from 'solid-js';
import RotateCcw from 'lucide-solid/icons/rotate-ccw';
import { Terminal, type ITerminalOptions } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import '@xterm/xterm/css/xterm.css';
import { canReceiveBytes, invoke, isDesktopApp, listenBytes } from '../shell/host';
import { restCursorWhenQuiet } from './resting-cursor';
import { TerminalSession } from './terminal-session';
import { DRAW_AT_ONCE_BYTES, drawSmallWritesAtOnce } from './terminal/draw-at-once';
import { drawSeldomWhenBehind } from './terminal/draw-seldom-when-behind';
import { skipEmptySelectionRedraws } from './terminal/selection-redraw';
import { loadTerminalAddons, type TerminalAddons } from './terminal/terminal-addons';
import TerminalOverlays from './terminal/TerminalOverlays';

// One fixed dark palette under both page themes.
export const TERMINAL_OPTIONS: ITerminalOptions = {
  fontFamily: '"IBM Plex Mono", "Fira Code", monospace',
  fontSize: 13,
  lineHeight: 1.5,
  cursorBlink: true,
  cursorStyle: 'block',
  scrollback: 5000,
  allowProposedApi: true,
  theme: {
    background: '#0a0a0f',
    foreground: '#e8e8f0',
    cursor: '#2dd4bf',
    cursorAccent: '#0a0a0f',
    selectionBackground: 'rgba(45,212,191,0.3)',
    black: '#1a1a2e',
    brightBlack: '#5a5a78',
    red: '#f87171',
    brightRed: '#fca5a5',
    green: '#4ade80',
    brightGreen: '#86efac',
    yellow: '#fbbf24',
    brightYellow: '#fde68a',
    blue: '#60a5fa',
    brightBlue: '#93c5fd',
    magenta: '#a78bfa',
    brightMagenta: '#c4b5fd',
    cyan: '#2dd4bf',
    brightCyan: '#5eead4',
    white: '#e8e8f0',
    brightWhite: '#f8f8ff',
  },
};

export const RESTART_LABEL = 'Start a new terminal';

export interface TerminalPanelProps {
  /** Called with the session id once it is open, and with nothing when the panel closes. */
  onPtyId?: (id: unknown) => void;
  /**
   * The view hides the panel and keeps its shell. While hidden the panel takes
   * no input: its area is inert and the keyboard focus leaves it.
   */
  hidden?: boolean;
  /** Where the focus goes when the panel is hidden while it has it; the page's body by default. */
  releaseFocus?: () => void;
  /** Off only for the echo benchmark's comparison: keystrokes then wait for the adaptive poll. */
  wakeOnInput?: boolean;
  /** Off only for the terminal benchmark's comparison: each read then waits until the widget has parsed the last. */
  overlapReads?: boolean;
  /** Off only for the benchmarks' comparison: output is then polled even where the host can push it. */
  push?: boolean;
}

export default function TerminalPanel(props: TerminalPanelProps) {
  let panel!: HTMLDivElement;
  let container!: HTMLDivElement;
  let restartButton: HTMLButtonElement | undefined;
  // The shell ended by itself: the last screen stays and a new shell is offered.
  const [ended, setEnded] = createSignal(false);
  let restart = () => {};
  const [addons, setAddons] = createSignal<TerminalAddons>();

  onMount(() => {
    const terminal = new Terminal(TERMINAL_OPTIONS);
    const fitAddon = new FitAddon();
    terminal.loadAddon(fitAddon);
    terminal.open(container);
    fitAddon.fit();
    const extras = loadTerminalAddons(terminal, container);
    setAddons(extras);
    // Tab belongs to the shell (completion), so the keyboard's way out of the
    // terminal is Escape and then Tab or Shift+Tab; Escape still reaches the shell.
    let leaving = false;
    terminal.attachCustomKeyEventHandler((event) => {
      if (extras.takeKey(event)) return false; // the search shortcut
      if (event.type !== 'keydown') return !(leaving && event.key === 'Tab');
      if (leaving && event.key === 'Tab') {
        leaving = false;
        return false; // the page moves the focus on
      }
      if (event.key !== 'Shift') leaving = event.key === 'Escape';
      return true;
    });
    terminal.textarea?.setAttribute('aria-description', 'Press Escape, then Tab, to leave the terminal.');

    const drawAtOnce = drawSmallWritesAtOnce(terminal);
    const stopSkippingRedraws = skipEmptySelectionRedraws(terminal);
    // Written to the widget and not parsed yet; the size of the last write parsed.
    let unparsed = 0;
    let lastParsed = 0;
    let parsedBytes = 0;
    const drawingSeldom = drawSeldomWhenBehind(terminal, {
      behind: () => unparsed > 0 || (session?.heldBytes ?? 0) > 0,
      streaming: () => lastParsed > DRAW_AT_ONCE_BYTES,
      parsedBytes: () => parsedBytes,
    });
    const surface = {
      get cols() {
        return terminal.cols;
      },
      get rows() {
        return terminal.rows;
      },
      write: (data: string | Uint8Array, parsed?: () => void) => {
        unparsed += data.length;
        terminal.write(data, () => {
          unparsed -= data.length;
          lastParsed = data.length;
          parsedBytes += data.length;
          parsed?.();
          drawAtOnce(data.length);
          drawingSeldom.parsed();
        });
      },
      onData: (handler: (data: string) => void) => terminal.onData(handler),
      fit: () => fitAddon.fit(),
    };
    const hasFocus = () => panel.contains(document.activeElement);

    // Each shell gets a session of its own on the same widget, so the screen
    // of the one before stays above the new prompt.
    let session: TerminalSession | undefined;
    const startSession = () => {
      session?.close();
      setEnded(false);
      session = new TerminalSession(
        surface,
        { invoke, isDesktopApp, listenBytes: canReceiveBytes() ? listenBytes : undefined },
        {
          onPtyId: (id) => props.onPtyId?.(id),
          onEnded: () => {
            const focused = hasFocus();
            setEnded(true);
            // Typing into the ended shell reaches nothing; the keyboard's next
            // stop is the way to a new one.
            if (focused && !props.hidden) restartButton?.focus();
          },
          wakeOnInput: props.wakeOnInput,
          overlapReads: props.overlapReads,
          push: props.push,
          observeSize(onResize) {
            const observer = new ResizeObserver(onResize);
            observer.observe(container);
            return () => observer.disconnect();
          },
        },
      );
      void session.open();
    };
    startSession();
    restart = () => {
      startSession();
      terminal.focus();
    };

    // Hidden: inert, so nothing typed reaches the shell the student cannot
    // see (the engine keeps the focus on an element that turns invisible).
    // Shown again: an ended shell is replaced, and the focus comes back only
    // if the panel had it and nothing else took it meanwhile.
    let focusBeforeHiding = false;
    let focusParkedOn: Element | null = null;
    let wasHidden = false;
    createEffect(
      on(
        () => props.hidden === true,
        (hidden) => {
          if (hidden) {
            focusBeforeHiding = hasFocus();
            if (focusBeforeHiding) {
              if (props.releaseFocus) props.releaseFocus();
              if (hasFocus()) (document.activeElement as HTMLElement | null)?.blur();
              focusParkedOn = document.activeElement;
            }
            panel.inert = true;
            wasHidden = true;
            return;
          }
          panel.inert = false;
          if (!wasHidden) return;
          wasHidden = false;
          if (ended()) startSession();
          const active = document.activeElement;
          if (focusBeforeHiding && (active === focusParkedOn || active === null || active === document.body)) terminal.focus();
          focusBeforeHiding = false;
          focusParkedOn = null;
        },
      ),
    );
    const stopResting = restCursorWhenQuiet(terminal);

    onCleanup(() => {
      stopResting();
      drawingSeldom.stop();
      stopSkippingRedraws();
      extras.dispose();
      session?.close();
      terminal.dispose();
    });
  });

  // Contained: the widget redraws its rows on every frame of a flood of
  // output, and containment keeps that layout and paint inside the panel
  // instead of reaching the whole lesson screen. Its size comes from its
  // column, never from its content.
  return (
    <div ref={panel} data-testid="terminal-area" style={{ position: 'relative', width: '100%', height: '100%' }}>
      <div
        ref={container}
        data-testid="terminal-panel"
        style={{
          width: '100%',
          height: '100%',
          padding: '4px',
          background: '#0a0a0f',
          'box-sizing': 'border-box',
          contain: 'strict',
        }}
      >
        {/* A box of its own: the widget's element is the container's other child. */}
        <div style={{ display: 'contents' }}>
          <Show when={addons()}>{(loaded) => <TerminalOverlays addons={loaded()} />}</Show>
        </div>
      </div>
      <Show when={ended()}>
        <button
          ref={restartButton}
          type="button"
          class="focus-ring"
          data-testid="terminal-restart"
          onClick={() => restart()}
          style={{
            // At the top: a pushed code snippet slides over the column's lower part.
            position: 'absolute',
            top: '12px',
            right: '16px',
            display: 'flex',
            'align-items': 'center',
            gap: '6px',
            padding: '7px 12px',
            'border-radius': '8px',
            border: '1px solid rgba(45,212,191,0.4)',
            background: '#12121a',
            color: '#2dd4bf',
            'font-family': 'inherit',
            'font-size': '12px',
            'font-weight': 600,
            cursor: 'pointer',
          }}
        >
          <RotateCcw size={13} />
          {RESTART_LABEL}
        </button>
      </Show>
    </div>
  );
}
