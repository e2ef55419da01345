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

/** The document event that carries bytes the host pushes (terminal output). */
export const PUSHED_BYTES_EVENT = 'tvr-bridge-bytes';

/** True when the desktop host can push bytes to this page. */
export function canReceiveBytes(): boolean {
  return typeof window !== 'undefined' && window.__TVR_PAGE_BYTES__ === true;
}

/**
 * Listens for the bytes the host pushes on `stream` (a terminal session's
 * id), each delivery a Uint8Array of its own; `end` is null until the
 * delivery after which the stream ends, which carries its status text.
 * Returns the operation that stops listening.
 */
export function listenBytes(stream: unknown, handler: (bytes: Uint8Array, end: string | null) => void): () => void {
  if (typeof document === 'undefined') return () => {};
  const onBytes = (event: Event) => {
    const detail = (event as CustomEvent).detail as { stream?: unknown; bytes?: unknown; end?: unknown } | null;
    if (!detail || detail.stream !== stream || !(detail.bytes instanceof Uint8Array)) return;
    handler(detail.bytes, typeof detail.end === 'string' ? detail.end : null);
  };
  document.addEventListener(PUSHED_BYTES_EVENT, onBytes);
  return () => document.removeEventListener(PUSHED_BYTES_EVENT, onBytes);
}
