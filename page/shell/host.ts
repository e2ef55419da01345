// The page's only way to reach the desktop host: the script bridge that the
// host installs in the top frame before any page script runs.

/** True when the desktop host has set its hosted flag. */
export const isDesktopApp: boolean = typeof window !== 'undefined' && Boolean(window.__TVR_HOSTED__);

/** True inside the desktop host, judged by the flag or the bridge object. */
export const isHosted: boolean = isDesktopApp || (typeof window !== 'undefined' && window.__TVR_BRIDGE__ != null);

/**
 * Calls a native command. Resolves with its JSON result and rejects with the
 * host's error (a plain string). Outside the host the promise rejects at once;
 * it never throws at the caller.
 */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  try {
    const bridge = typeof window !== 'undefined' ? window.__TVR_BRIDGE__ : undefined;
    if (!bridge || typeof bridge.invoke !== 'function') {
      return Promise.reject(new Error(`Cannot call "${command}": the desktop host is not available.`));
    }
    return Promise.resolve(bridge.invoke(command, args, options)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Listens for an event the host emits; returns the operation that stops
 * listening. Outside the host nothing is ever delivered.
 */
export function listen<T = unknown>(eventName: string, handler: (payload: T) => void): () => void {
  const bridge = typeof window !== 'undefined' ? window.__TVR_BRIDGE__ : undefined;
  if (!bridge || typeof bridge.listen !== 'function') return () => {};
  return bridge.listen(eventName, handler as (payload: unknown) => void);
}
