// The student's own shell inside a lesson screen: an xterm.js widget fitted
// to its parent and a host PTY session kept in step with it.
import { onCleanup, onMount } from 'solid-js';
import { Terminal, type ITerminalOptions } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import '@xterm/xterm/css/xterm.css';
import { canReceiveBytes, invoke, isDesktopApp, listenBytes } from '../shell/host';
import { restCursorWhenQuiet } from './resting-cursor';
import { TerminalSession } from './terminal-session';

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

export interface TerminalPanelProps {
  /** Called with the session id once it is open, and with nothing when the panel closes. */
  onPtyId?: (id: unknown) => void;
  /** Off only for the echo benchmark's comparison: keystrokes then wait for the adaptive poll. */
  wakeOnInput?: boolean;
  /** Off only for the terminal benchmark's comparison: each read then waits until the widget has parsed the last. */
  overlapReads?: boolean;
  /** Off only for the benchmarks' comparison: output is then polled even where the host can push it. */
  push?: boolean;
}

export default function TerminalPanel(props: TerminalPanelProps) {
  let container!: HTMLDivElement;

  onMount(() => {
    const terminal = new Terminal(TERMINAL_OPTIONS);
    const fitAddon = new FitAddon();
    terminal.loadAddon(fitAddon);
    terminal.open(container);
    fitAddon.fit();
    // Tab belongs to the shell (completion), so the keyboard's way out of the
    // terminal is Escape and then Tab or Shift+Tab; Escape still reaches the shell.
    let leaving = false;
    terminal.attachCustomKeyEventHandler((event) => {
      if (event.type !== 'keydown') return !(leaving && event.key === 'Tab');
      if (leaving && event.key === 'Tab') {
        leaving = false;
        return false; // the page moves the focus on
      }
      if (event.key !== 'Shift') leaving = event.key === 'Escape';
      return true;
    });
    terminal.textarea?.setAttribute('aria-description', 'Press Escape, then Tab, to leave the terminal.');

    const session = new TerminalSession(
      {
        get cols() {
          return terminal.cols;
        },
        get rows() {
          return terminal.rows;
        },
        write: (data, parsed) => terminal.write(data, parsed),
        onData: (handler) => terminal.onData(handler),
        fit: () => fitAddon.fit(),
      },
      { invoke, isDesktopApp, listenBytes: canReceiveBytes() ? listenBytes : undefined },
      {
        onPtyId: (id) => props.onPtyId?.(id),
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
    const stopResting = restCursorWhenQuiet(terminal);

    onCleanup(() => {
      stopResting();
      session.close();
      terminal.dispose();
    });
  });

  // Contained: the widget redraws its rows on every frame of a flood of
  // output, and containment keeps that layout and paint inside the panel
  // instead of reaching the whole lesson screen. Its size comes from its
  // column, never from its content.
  return (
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
    />
  );
}
