import { afterEach, describe, expect, it, vi } from 'vitest';

async function freshHostModule() {
  vi.resetModules();
  return import('../../shell/host');
}

describe('invoke and the host tests', () => {
  afterEach(() => {
    delete window.__TVR_HOSTED__;
    delete window.__TVR_BRIDGE__;
  });

  it('fails with a rejected promise, never a throw, in a plain browser', async () => {
    const { invoke, isDesktopApp, isHosted } = await freshHostModule();
    expect([isDesktopApp, isHosted]).toEqual([false, false]);
    let result: Promise<unknown> | undefined;
    expect(() => (result = invoke('spawn_pty', { cols: 80 }))).not.toThrow();
    await expect(result).rejects.toThrow(/spawn_pty/);
  });

  it('passes command, arguments (default {}) and options to the bridge, and its answers back', async () => {
    const calls: unknown[][] = [];
    window.__TVR_BRIDGE__ = {
      invoke: (...args: unknown[]) => {
        calls.push(args);
        return args[0] === 'fails' ? Promise.reject('Failed to open PTY: no tty') : Promise.resolve({ id: 7 });
      },
      listen: () => () => {},
    };
    const { invoke, isDesktopApp, isHosted } = await freshHostModule();
    expect([isDesktopApp, isHosted]).toEqual([false, true]);
    await expect(invoke('spawn_pty', undefined, { raw: true })).resolves.toEqual({ id: 7 });
    await expect(invoke('fails', { id: 1 })).rejects.toBe('Failed to open PTY: no tty');
    expect(calls).toEqual([
      ['spawn_pty', {}, { raw: true }],
      ['fails', { id: 1 }, undefined],
    ]);
  });

  it('turns a bridge that throws into a rejected promise', async () => {
    window.__TVR_HOSTED__ = true;
    window.__TVR_BRIDGE__ = {
      invoke: () => {
        throw 'bridge broken';
      },
      listen: () => () => {},
    };
    const { invoke, isDesktopApp } = await freshHostModule();
    expect(isDesktopApp).toBe(true);
    await expect(invoke('read_pty', { id: 1 })).rejects.toBe('bridge broken');
  });
});
