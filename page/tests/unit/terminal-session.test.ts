// The terminal panel's session logic with a fake host bridge and a fake widget.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ACK_BATCH_BYTES,
  ACK_DRAINED_BYTES,
  OUTSIDE_HOST_MESSAGE,
  TerminalSession,
  type HostAccess,
  type TerminalSurface,
} from '../../components/terminal-session';

type Answer = { output?: string; running?: boolean; statusMessage?: string | null } | Error | 'hang';

interface Call {
  command: string;
  args: Record<string, unknown>;
  at: number;
  /** How many writes the widget had had when the call went out. */
  writes: number;
}

/** A fake widget and host; reads answer from `answers` in turn, then with empty output. */
function harness(
  options: {
    answers?: Answer[];
    spawn?: () => Promise<unknown>;
    desktop?: boolean;
    wakeOnInput?: boolean;
    overlapReads?: boolean;
    holdParse?: boolean;
    /** The host pushes output; stream_pty answers with this (by default, success). */
    push?: () => Promise<unknown>;
  } = {},
) {
  const answers = [...(options.answers ?? [])];
  const calls: Call[] = [];
  const written: Array<string | Uint8Array> = [];
  const listeners = new Map<unknown, (bytes: Uint8Array, end: string | null) => void>();
  const events: string[] = [];
  const pendingParses: Array<() => void> = [];
  let onData: ((data: string) => void) | undefined;
  let onResize: (() => void) | undefined;
  const start = Date.now();
  const surface: TerminalSurface = {
    cols: 80,
    rows: 24,
    write(data, parsed) {
      written.push(data);
      if (parsed) (options.holdParse ? pendingParses.push(parsed) : parsed());
    },
    onData(handler) {
      onData = handler;
      return { dispose: () => (onData = undefined) };
    },
    fit() {},
  };
  const host: HostAccess = {
    isDesktopApp: options.desktop ?? true,
    invoke<T>(command: string, args: Record<string, unknown> = {}) {
      calls.push({ command, args, at: Date.now() - start, writes: written.length });
      if (command === 'kill_pty') events.push('kill');
      if (command === 'spawn_pty') return (options.spawn?.() ?? Promise.resolve(7)) as Promise<T>;
      if (command === 'stream_pty') return (options.push?.() ?? Promise.resolve(null)) as Promise<T>;
      if (command !== 'read_pty') return Promise.resolve(null as T);
      const answer = answers.shift() ?? { output: '', running: true };
      if (answer === 'hang') return new Promise<T>(() => {});
      if (answer instanceof Error) return Promise.reject(answer);
      return Promise.resolve({ output: '', running: true, ...answer } as T);
    },
    listenBytes: options.push
      ? (id, handler) => {
          listeners.set(id, handler);
          return () => listeners.delete(id);
        }
      : undefined,
  };
  const session = new TerminalSession(surface, host, {
    onPtyId: (id) => events.push(`onPtyId ${id}`),
    onEnded: () => events.push('ended'),
    observeSize: (handler) => {
      onResize = handler;
      return () => (onResize = undefined);
    },
    wakeOnInput: options.wakeOnInput,
    overlapReads: options.overlapReads,
  });
  const of = (command: string) => calls.filter((call) => call.command === command);
  return {
    session,
    calls,
    written,
    events,
    pendingParses,
    of,
    readGaps: () => of('read_pty').map((call, i, reads) => call.at - (i === 0 ? 0 : reads[i - 1].at)),
    type: (data: string) => onData?.(data),
    /** The host pushes a delivery of session 7 (nothing happens when nobody listens). */
    push: (bytes: Uint8Array, end: string | null = null) => listeners.get(7)?.(bytes, end),
    resize: () => onResize?.(),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('TerminalSession', () => {
  it('polls at 33 ms while there is output, then backs off to 400 ms', async () => {
    const h = harness({ answers: [{ output: 'a' }, {}, {}, {}, {}, {}, { output: 'b' }, {}] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33 + 33 + 66 + 132 + 264 + 400 + 400 + 33 + 66);
    expect(h.readGaps()).toEqual([33, 33, 66, 132, 264, 400, 400, 33, 66]);
    expect(h.written).toEqual(['a', 'b']);
    expect(h.of('spawn_pty')[0].args).toEqual({ cols: 80, rows: 24 });
    expect(h.of('read_pty')[0].args).toEqual({ id: 7 });
  });

  it('keeps polling every 400 ms after a failed read, logging each failure', async () => {
    const h = harness({ answers: [new Error('no such session'), new Error('no such session'), { output: 'x' }] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33 + 400 + 400 + 33);
    expect(h.readGaps()).toEqual([33, 400, 400, 33]);
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual(['PTY read error:', 'PTY read error:']);
    expect(h.written).toEqual(['x']);
  });

  it.each([
    ['Exited with code 3', 'Terminal session closed: Exited with code 3.'],
    [null, 'Terminal session closed: session ended.'],
  ])('an ended shell (%s) writes its last output, then the closing line, and nothing is sent after', async (statusMessage, line) => {
    const h = harness({ answers: [{ output: 'bye\r\n', running: false, statusMessage }] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33);
    expect(h.written).toEqual(['bye\r\n', `\r\n\x1b[33m${line}\x1b[0m\r\n`]);
    expect(h.of('kill_pty').map((call) => call.args)).toEqual([{ id: 7 }]);
    h.type('ls\r');
    h.resize();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty', 'read_pty', 'kill_pty']);
    expect(h.events).toEqual(['onPtyId 7', 'kill', 'ended']);
  });

  it('outside the desktop host writes the yellow line and calls nothing', async () => {
    const h = harness({ desktop: false });
    await h.session.open();
    h.type('x');
    await vi.advanceTimersByTimeAsync(1000);
    h.session.close();
    expect(h.written).toEqual([OUTSIDE_HOST_MESSAGE]);
    expect(OUTSIDE_HOST_MESSAGE).toBe('\r\n\x1b[33mTerminal is only available in the desktop app.\x1b[0m\r\n');
    expect(h.calls).toEqual([]);
  });

  it.each([
    [new Error('Failed to open PTY: out of ptys'), 'Failed to open PTY: out of ptys'],
    ['Failed to spawn shell: No such file', 'Failed to spawn shell: No such file'],
    [{ code: 5 }, '{"code":5}'],
    [new Error(''), '{}'],
  ])('a failed start writes two red lines (%s)', async (failure, text) => {
    const h = harness({ spawn: () => Promise.reject(failure) });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.written).toEqual(['\r\n\x1b[31mFailed to start terminal session.\x1b[0m\r\n', `\x1b[31m${text}\x1b[0m\r\n`]);
    expect(vi.mocked(console.error).mock.calls[0]).toEqual(['PTY spawn error:', failure]);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty']);
  });

  it('sends keystrokes and sizes as they come, and every size notification', async () => {
    const h = harness({ wakeOnInput: false });
    await h.session.open();
    h.type('e');
    h.type('c');
    h.resize();
    h.resize();
    expect(h.of('write_pty').map((call) => call.args)).toEqual([
      { id: 7, data: 'e' },
      { id: 7, data: 'c' },
    ]);
    expect(h.of('resize_pty').map((call) => call.args)).toEqual([
      { id: 7, cols: 80, rows: 24 },
      { id: 7, cols: 80, rows: 24 },
    ]);
  });

  it('closing during a read kills the session, reports nothing more and polls no more', async () => {
    const h = harness({ answers: ['hang'] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33);
    h.session.close();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty', 'read_pty', 'kill_pty']);
    expect(h.events).toEqual(['onPtyId 7', 'kill', 'onPtyId undefined']);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('a session id that arrives after closing is killed at once and never reported', async () => {
    let answer!: (id: number) => void;
    const h = harness({ spawn: () => new Promise((resolve) => (answer = resolve)) });
    const opening = h.session.open();
    h.session.close();
    answer(9);
    await opening;
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.calls.map((call) => [call.command, call.args])).toEqual([
      ['spawn_pty', { cols: 80, rows: 24 }],
      ['kill_pty', { id: 9 }],
    ]);
    expect(h.events).toEqual(['onPtyId undefined', 'kill']);
  });

  it('a keystroke brings the next read forward, even after a long quiet spell', async () => {
    const h = harness({ answers: [{}, {}, {}, {}, {}, {}, {}, {}, { output: 'l' }] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(3000); // idle: every 400 ms
    const readsBefore = h.of('read_pty').length;
    h.type('l');
    await vi.advanceTimersByTimeAsync(0);
    const reads = h.of('read_pty').slice(readsBefore);
    expect(reads[0].at).toBe(h.of('write_pty')[0].at);
    // Empty reads right after a keystroke are followed closely, then the schedule resumes at 33.
    await vi.advanceTimersByTimeAsync(200);
    expect(h.written).toEqual(['l']);
  });

  it('during a flood reads again as soon as the last output is parsed', async () => {
    const big = 'y\n'.repeat(10000);
    const h = harness({ answers: [{ output: big }, { output: big }, { output: 'y\n' }] });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33 + 33);
    expect(h.readGaps()).toEqual([33, 0, 0, 33]);
  });

  it('reads on while the widget parses one chunk, and waits while it holds two', async () => {
    const chunk = 'y\n'.repeat(1000);
    const h = harness({ answers: [{ output: chunk }, { output: chunk }, { output: 'y\n' }], holdParse: true });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.of('read_pty')).toHaveLength(2);
    h.pendingParses.shift()!();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.of('read_pty')).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.of('read_pty')).toHaveLength(3);
    expect(h.written).toEqual([chunk, chunk, 'y\n']);
  });

  it('in a flood sends the next read before the widget gets to parse, with no timer between', async () => {
    // The widget parses in a task of its own, or at once inside write() after
    // a keystroke: a read left to a timer, or sent after the write, would wait
    // behind that parse.
    const big = 'y\n'.repeat(10000);
    const h = harness({ answers: [{ output: big }, { output: big }, { output: big }], holdParse: true });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(33);
    expect(h.of('read_pty').map((call) => [call.at, call.writes])).toEqual([[33, 0], [33, 0]]);
    expect(h.pendingParses).toHaveLength(2);
    h.pendingParses.shift()!();
    expect(h.of('read_pty')).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.written).toEqual([big, big, big]);
  });

  it('without overlapping, reads no more until the widget has parsed the last output', async () => {
    const h = harness({ answers: [{ output: 'y\n'.repeat(1000) }, { output: 'y\n' }], holdParse: true, overlapReads: false });
    await h.session.open();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.of('read_pty')).toHaveLength(1);
    h.pendingParses.shift()!();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.of('read_pty')).toHaveLength(2);
  });
});

describe('TerminalSession with pushed output', () => {
  const bytes = (...values: number[]) => new Uint8Array(values);

  it('writes each delivery as the bytes it is, acknowledges parsed bytes in batches and never polls', async () => {
    const h = harness({ push: () => Promise.resolve(null) });
    await h.session.open();
    const echo = bytes(0x6c, 0xe2, 0x82); // a character cut short: the widget completes it
    h.push(echo);
    h.push(bytes(0xac, 0x00, 0xff));
    h.push(new Uint8Array(ACK_BATCH_BYTES));
    await vi.advanceTimersByTimeAsync(60_000); // a quiet minute
    expect(h.written[0]).toBe(echo);
    expect(h.written.map((data) => data.length)).toEqual([3, 3, ACK_BATCH_BYTES]);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty', 'stream_pty', 'ack_pty']);
    expect(h.of('stream_pty')[0].args).toEqual({ id: 7 });
    expect(h.of('ack_pty')[0].args).toEqual({ id: 7, bytes: ACK_BATCH_BYTES + 6 });
    h.type('x');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.calls.map((call) => call.command).slice(3)).toEqual(['write_pty']); // no read follows a keystroke
  });

  it('counts the bytes the widget holds unparsed and acknowledges them only once parsed', async () => {
    const h = harness({ push: () => Promise.resolve(null), holdParse: true });
    await h.session.open();
    for (let i = 0; i < 3; i++) h.push(new Uint8Array(40_000));
    expect(h.session.heldBytes).toBe(120_000);
    expect(h.of('ack_pty')).toEqual([]);
    h.pendingParses.shift()!();
    expect(h.session.heldBytes).toBe(80_000);
    expect(h.of('ack_pty').map((call) => call.args)).toEqual([{ id: 7, bytes: 40_000 }]);
    h.pendingParses.splice(0).forEach((parsed) => parsed());
    expect(h.session.heldBytes).toBe(0);
  });

  it('acknowledges less than a batch once the widget has parsed everything, but not an echo', async () => {
    // The host's line bound can be full with a few kilobytes of empty lines.
    const h = harness({ push: () => Promise.resolve(null), holdParse: true });
    await h.session.open();
    h.push(new Uint8Array(ACK_DRAINED_BYTES - 1));
    h.pendingParses.shift()!();
    expect(h.of('ack_pty')).toEqual([]);
    h.push(new Uint8Array(2000));
    h.push(new Uint8Array(2000));
    h.pendingParses.shift()!();
    expect(h.of('ack_pty')).toEqual([]); // more is still to parse
    h.pendingParses.shift()!();
    expect(h.of('ack_pty').map((call) => call.args)).toEqual([{ id: 7, bytes: ACK_DRAINED_BYTES + 3999 }]);
  });

  it('writes deliveries that come while the widget parses as they come, acknowledges each batch as parsed, the end last', async () => {
    const h = harness({ push: () => Promise.resolve(null), holdParse: true });
    await h.session.open();
    const deliveries = [new Uint8Array(ACK_BATCH_BYTES), bytes(2, 3), new Uint8Array(ACK_BATCH_BYTES)];
    deliveries.forEach((delivery) => h.push(delivery));
    // The very arrays, no copies, while the first is still parsing.
    expect(h.written).toHaveLength(3);
    h.written.forEach((data, i) => expect(data).toBe(deliveries[i]));
    expect(h.session.heldBytes).toBe(2 * ACK_BATCH_BYTES + 2);
    // The host hears of the first batch while the rest is still to parse.
    h.pendingParses.shift()!();
    expect(h.of('ack_pty').map((call) => call.args)).toEqual([{ id: 7, bytes: ACK_BATCH_BYTES }]);
    h.push(bytes(6), 'Exited with code 1');
    expect(h.written.slice(3)).toEqual([bytes(6), '\r\n\x1b[33mTerminal session closed: Exited with code 1.\x1b[0m\r\n']);
    h.pendingParses.splice(0).forEach((parsed) => parsed());
    expect(h.written).toHaveLength(5);
    expect(h.session.heldBytes).toBe(0);
    // Nothing is acknowledged once the session has ended.
    expect(h.of('ack_pty')).toHaveLength(1);
  });

  it.each([
    ['Exited with code 3', 'Terminal session closed: Exited with code 3.'],
    ['', 'Terminal session closed: session ended.'],
  ])('the end (%s) writes the closing line after the last bytes; nothing is sent after', async (status, line) => {
    const h = harness({ push: () => Promise.resolve(null) });
    await h.session.open();
    const last = bytes(0x62, 0x79, 0x65);
    h.push(last, status);
    h.push(bytes(0x78)); // nobody listens any more
    h.type('ls\r');
    h.resize();
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.written).toEqual([last, `\r\n\x1b[33m${line}\x1b[0m\r\n`]);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty', 'stream_pty', 'kill_pty']);
    expect(h.events).toEqual(['onPtyId 7', 'kill', 'ended']);
  });

  it('polls when the host cannot push the session, and hears no pushed bytes then', async () => {
    const h = harness({ push: () => Promise.reject('Terminal output cannot be pushed in this window'), answers: [{ output: 'a' }] });
    await h.session.open();
    h.push(bytes(0x7a));
    await vi.advanceTimersByTimeAsync(33);
    expect(h.written).toEqual(['a']);
    expect(h.calls.map((call) => call.command)).toEqual(['spawn_pty', 'stream_pty', 'read_pty']);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('closing stops listening: a delivery after it writes nothing', async () => {
    const h = harness({ push: () => Promise.resolve(null) });
    await h.session.open();
    h.session.close();
    h.push(bytes(0x61));
    expect(h.written).toEqual([]);
    expect(h.events).toEqual(['onPtyId 7', 'kill', 'onPtyId undefined']);
  });
});
