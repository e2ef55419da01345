// What keeps a terminal widget and a host PTY session in step: opening the
// session, taking its output, keystrokes and sizes sent on, and the closing
// order. Output is pushed by the host as bytes when it offers that (each
// delivery written to the widget as it is, and acknowledged once parsed, which
// is what lets the host read on); otherwise the session is polled with an
// adaptive delay. A session is one or the other, never both. The widget and
// the host are passed in, so both are tested without a browser or a host.

/** The terminal widget as the session sees it. */
export interface TerminalSurface {
  readonly cols: number;
  readonly rows: number;
  /** Writes `data` (bytes are UTF-8); `parsed` runs once the widget has taken it in. */
  write(data: string | Uint8Array, parsed?: () => void): void;
  onData(handler: (data: string) => void): { dispose(): void };
  fit(): void;
}

export interface HostAccess {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  isDesktopApp: boolean;
  /**
   * Present when the host can push a session's output: listens for the
   * deliveries of session `id` and returns the operation that stops.
   */
  listenBytes?: (id: unknown, handler: (bytes: Uint8Array, end: string | null) => void) => () => void;
}

export interface TerminalSessionOptions {
  onPtyId?: (id: unknown) => void;
  /** The shell ended by itself (its closing line is written); the session sends nothing more. */
  onEnded?: () => void;
  /** Watches the widget's container; returns the operation that stops watching. */
  observeSize(onResize: () => void): () => void;
  /**
   * Whether a keystroke brings the next read forward (the default). Off, the
   * panel waits for its adaptive poll as it is; the echo benchmark compares both.
   */
  wakeOnInput?: boolean;
  /**
   * Whether the next read may go out while the widget parses the last output
   * (the default). Off, each read waits until the widget has parsed
   * everything; the terminal benchmark compares both.
   */
  overlapReads?: boolean;
  /**
   * Whether output is pushed when the host can push it (the default). Off,
   * the session is polled; the benchmarks compare both.
   */
  push?: boolean;
}

export const POLL_FLOOR_MS = 33;
export const POLL_CEILING_MS = 400;
/** After a keystroke, reads follow this closely until the echo arrives or the window below ends. */
export const ECHO_POLL_MS = 4;
export const ECHO_WINDOW_MS = 60;
/**
 * A read this large means the shell is producing faster than the poll takes
 * it: the next read follows at once instead of 33 ms later, so a flood runs
 * at the widget's own pace.
 */
export const FLOOD_READ_BYTES = 16384;
/**
 * Output chunks the widget may hold unparsed before the next read waits for
 * it. With one chunk parsing, one more read may be out, so the host's reply
 * overlaps the widget's parsing; with two, reading waits. Together with the
 * host's bounded buffer this keeps a flood bounded from the shell to the
 * screen: the page never holds more than two reads' worth of output.
 */
export const MAX_UNPARSED_CHUNKS = 2;
/**
 * Pushed output is acknowledged in batches of at least this many parsed
 * bytes, so typing costs no acknowledgement per echo, well below the host's
 * window (1 MiB).
 */
export const ACK_BATCH_BYTES = 32768;
/**
 * ... or, once the widget has parsed everything it was given, of at least
 * this many: the host also bounds what is held in lines, and a flood of
 * empty lines fills that bound with a few kilobytes, which must not wait for
 * a batch that never fills. Echoes stay below it.
 */
export const ACK_DRAINED_BYTES = 1024;

const ESC = '\x1b';
export const OUTSIDE_HOST_MESSAGE = `\r\n${ESC}[33mTerminal is only available in the desktop app.${ESC}[0m\r\n`;
export const SPAWN_FAILED_MESSAGE = `\r\n${ESC}[31mFailed to start terminal session.${ESC}[0m\r\n`;
export const spawnFailureDetail = (text: string) => `${ESC}[31m${text}${ESC}[0m\r\n`;
export const sessionClosedMessage = (status: string) => `\r\n${ESC}[33mTerminal session closed: ${status}.${ESC}[0m\r\n`;

/** The text shown for a failure: an error's message, a string itself, else its JSON or string form. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === 'string') return failure;
  try {
    const json = JSON.stringify(failure);
    if (json !== undefined) return json;
  } catch {
    // fall through to the plain string form
  }
  return String(failure);
}

interface ReadResult {
  output: string;
  running: boolean;
  statusMessage: string | null;
}

function toReadResult(value: unknown): ReadResult {
  const record = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  return {
    output: typeof record.output === 'string' ? record.output : '',
    running: record.running !== false,
    statusMessage: typeof record.statusMessage === 'string' ? record.statusMessage : null,
  };
}

export class TerminalSession {
  private id: unknown = undefined;
  private delay = POLL_FLOOR_MS;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private reading = false;
  private closed = false;
  /** A keystroke asked for a read while one was in flight. */
  private readRequested = false;
  /** Output chunks written to the widget and not yet parsed. */
  private unparsed = 0;
  /** A read waits for the widget to parse a chunk. */
  private readAfterParse = false;
  /** Until this time (ms), an empty read is followed closely: an echo is on its way. */
  private echoExpectedUntil = 0;
  private readonly maxUnparsed: number;
  private stopObserving: (() => void) | undefined;
  private stopListening: (() => void) | undefined;
  /** Pushed bytes written to the widget and not yet parsed. */
  private unparsedBytes = 0;
  /** Pushed bytes parsed and not yet acknowledged to the host. */
  private unacknowledged = 0;
  private dataSubscription: { dispose(): void } | undefined;

  constructor(
    private readonly surface: TerminalSurface,
    private readonly host: HostAccess,
    private readonly options: TerminalSessionOptions,
  ) {
    this.maxUnparsed = options.overlapReads === false ? 1 : MAX_UNPARSED_CHUNKS;
  }

  /** The session id while a session is open. */
  get sessionId(): unknown {
    return this.id;
  }

  /** Whether the session's output is pushed (rather than polled). */
  get pushed(): boolean {
    return this.stopListening !== undefined;
  }

  /** Pushed bytes the page holds: written to the widget and not yet parsed. */
  get heldBytes(): number {
    return this.unparsedBytes;
  }

  /** Opens the host session; resolves when it is running, or when opening ended otherwise. */
  async open(): Promise<void> {
    if (!this.host.isDesktopApp) {
      this.surface.write(OUTSIDE_HOST_MESSAGE);
      return;
    }
    try {
      const id = await this.host.invoke('spawn_pty', { cols: this.surface.cols, rows: this.surface.rows });
      if (this.closed) {
        // Nobody is left to use it: end it now and tell nobody.
        this.sendKill(id);
        return;
      }
      this.id = id;
      this.options.onPtyId?.(id);
      this.dataSubscription = this.surface.onData((data) => this.sendInput(data));
      this.stopObserving = this.options.observeSize(() => this.sendSize());
      if (!(await this.startPush(id)) && !this.closed && this.id === id) this.schedulePoll(this.delay);
    } catch (failure) {
      this.surface.write(SPAWN_FAILED_MESSAGE);
      this.surface.write(spawnFailureDetail(failureText(failure)));
      this.cancelTimer();
      if (this.id !== undefined) {
        this.sendKill(this.id);
        this.id = undefined;
      }
      console.error('PTY spawn error:', failure);
    }
  }

  /** Closes in order: flag, timer, size observer, kill, report, and the caller then disposes the widget. */
  close(): void {
    this.closed = true;
    this.cancelTimer();
    this.stopObserving?.();
    this.stopObserving = undefined;
    this.dataSubscription?.dispose();
    this.dataSubscription = undefined;
    this.stopListening?.();
    this.stopListening = undefined;
    if (this.id !== undefined) this.sendKill(this.id);
    this.id = undefined;
    this.options.onPtyId?.(undefined);
  }

  /**
   * Asks the host to push the session's output; false (the session is then
   * polled) when the host cannot. The listener is in place before the ask, so
   * the first delivery cannot come unheard.
   */
  private async startPush(id: unknown): Promise<boolean> {
    if (!this.host.listenBytes || this.options.push === false) return false;
    this.stopListening = this.host.listenBytes(id, (bytes, end) => this.received(id, bytes, end));
    try {
      await this.host.invoke('stream_pty', { id });
      return true;
    } catch {
      this.stopListening?.();
      this.stopListening = undefined;
      return false;
    }
  }

  /**
   * Each delivery goes to the widget as it comes, as the bytes it is (the
   * widget queues what comes while it parses), and is acknowledged once
   * parsed: in a flood the host hears of each delivery parsed while the
   * widget parses the next, so its window is open again before the widget
   * runs out. How often a flood is drawn is the panel's matter.
   */
  private received(id: unknown, bytes: Uint8Array, end: string | null): void {
    if (this.closed || this.id !== id) return;
    if (bytes.length > 0) {
      this.unparsedBytes += bytes.length;
      this.writePushed(id, bytes);
    }
    if (end === null) return;
    this.surface.write(sessionClosedMessage(end || 'session ended'));
    this.id = undefined;
    this.stopListening?.();
    this.stopListening = undefined;
    this.sendKill(id);
    this.options.onEnded?.();
  }

  private writePushed(id: unknown, bytes: Uint8Array): void {
    const count = bytes.length;
    this.surface.write(bytes, () => this.parsedPushed(id, count));
  }

  private parsedPushed(id: unknown, count: number): void {
    this.unparsedBytes -= count;
    if (this.id !== id) return;
    this.unacknowledged += count;
    const drained = this.unparsedBytes === 0;
    if (this.unacknowledged < (drained ? ACK_DRAINED_BYTES : ACK_BATCH_BYTES)) return;
    this.host.invoke('ack_pty', { id, bytes: this.unacknowledged }).catch(() => {});
    this.unacknowledged = 0;
  }

  private sendInput(data: string): void {
    if (this.id === undefined) return;
    const written = this.host.invoke('write_pty', { id: this.id, data });
    written.catch(() => {});
    if (this.options.wakeOnInput === false || this.pushed) return;
    // The echo follows the keystroke: read as soon as the keystroke is in.
    this.delay = POLL_FLOOR_MS;
    written.then(
      () => this.readSoon(),
      () => {},
    );
  }

  private readSoon(): void {
    if (this.closed || this.id === undefined) return;
    this.echoExpectedUntil = performance.now() + ECHO_WINDOW_MS;
    if (this.reading) this.readRequested = true;
    else this.schedulePoll(0);
  }

  private sendSize(): void {
    try {
      this.surface.fit();
      if (this.id !== undefined) {
        this.host.invoke('resize_pty', { id: this.id, cols: this.surface.cols, rows: this.surface.rows }).catch(() => {});
      }
    } catch {
      // A size change that cannot be measured is skipped.
    }
  }

  private sendKill(id: unknown): void {
    this.host.invoke('kill_pty', { id }).catch(() => {});
  }

  private cancelTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private schedulePoll(delay: number): void {
    this.cancelTimer();
    if (this.closed || this.id === undefined) return;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.poll();
    }, delay);
  }

  private async poll(): Promise<void> {
    if (this.closed || this.id === undefined || this.reading) {
      this.schedulePoll(this.delay);
      return;
    }
    if (this.unparsed >= this.maxUnparsed) {
      // The widget is behind: the next parse starts this read.
      this.readAfterParse = true;
      return;
    }
    this.reading = true;
    const id = this.id;
    let result: ReadResult;
    try {
      result = toReadResult(await this.host.invoke('read_pty', { id }));
    } catch (failure) {
      this.reading = false;
      if (this.closed) return;
      console.error('PTY read error:', failure);
      this.delay = POLL_CEILING_MS;
      this.schedulePoll(this.delay);
      return;
    }
    if (this.closed) {
      this.reading = false;
      return;
    }

    let next: number;
    const output = result.output;
    if (output !== '') {
      this.unparsed += 1;
      this.delay = POLL_FLOOR_MS;
      this.echoExpectedUntil = 0;
      next = output.length >= FLOOD_READ_BYTES ? 0 : this.delay;
    } else if (performance.now() < this.echoExpectedUntil) {
      next = ECHO_POLL_MS;
    } else {
      this.delay = Math.min(this.delay * 2, POLL_CEILING_MS);
      next = this.delay;
    }

    if (!result.running) {
      if (output !== '') this.surface.write(output, () => this.parsed());
      this.surface.write(sessionClosedMessage(result.statusMessage ?? 'session ended'));
      this.id = undefined;
      this.cancelTimer();
      this.sendKill(id);
      this.reading = false;
      this.options.onEnded?.();
      return;
    }
    this.reading = false;
    if (this.readRequested) {
      this.readRequested = false;
      next = 0;
    }
    // The next read goes out before the output is written: the widget parses
    // the first write after a keystroke at once, inside write().
    if (next === 0) this.readNow();
    else this.schedulePoll(next);
    if (output !== '') this.surface.write(output, () => this.parsed());
  }

  /**
   * Sends the next read in this same task rather than from a timer: the
   * widget parses a write in a task of its own, queued before any timer set
   * now, and a read sent from a timer would wait behind that parse instead of
   * overlapping it.
   */
  private readNow(): void {
    this.cancelTimer();
    void this.poll();
  }

  private parsed(): void {
    this.unparsed -= 1;
    if (this.readAfterParse && this.unparsed < this.maxUnparsed) {
      this.readAfterParse = false;
      this.readNow();
    }
  }
}
