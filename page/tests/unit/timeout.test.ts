import { afterEach, describe, expect, it, vi } from 'vitest';
import { withTimeout } from '../../shell/timeout';

describe('withTimeout', () => {
  afterEach(() => vi.useRealTimers());

  it('fails with "<label> timed out after <s>s" and leaves the late operation running', async () => {
    vi.useFakeTimers();
    let finish!: (value: string) => void;
    let lateResult: string | undefined;
    const operation = new Promise<string>((resolve) => (finish = resolve));
    operation.then((value) => (lateResult = value));

    const limited = withTimeout(operation, 15000, 'Database write');
    const outcome = expect(limited).rejects.toThrow(new Error('Database write timed out after 15s'));
    await vi.advanceTimersByTimeAsync(15000);
    await outcome;

    finish('landed');
    await Promise.resolve();
    expect(lateResult).toBe('landed');
  });

  it('passes through a result or a failure that comes in time', async () => {
    await expect(withTimeout(Promise.resolve(42), 1000, 'Send email')).resolves.toBe(42);
    const failure = new Error('auth/invalid-email');
    await expect(withTimeout(Promise.reject(failure), 1000, 'Send email')).rejects.toBe(failure);
  });

  it('reports fractional limits in seconds', async () => {
    vi.useFakeTimers();
    const outcome = expect(withTimeout(new Promise(() => {}), 1500, 'Send email')).rejects.toThrow(
      'Send email timed out after 1.5s',
    );
    await vi.advanceTimersByTimeAsync(1500);
    await outcome;
  });
});
