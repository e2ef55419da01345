/**
 * The Realtime Database's data as one JSON tree. Empty objects and nulls are
 * never stored: a node without children does not exist. Only own properties
 * are looked at, so keys such as "constructor" are ordinary data.
 */
export type Json = null | boolean | number | string | { [key: string]: Json };

export function splitPath(path: string): string[] {
  return path.split('/').filter((s) => s !== '');
}

const FORBIDDEN_KEY = /[.#$\[\]\u0000-\u001f\u007f]/;

export function isValidKey(key: string): boolean {
  return key !== '' && key !== '__proto__' && !FORBIDDEN_KEY.test(key) && Buffer.byteLength(key) <= 768;
}

export function isObject(value: unknown): value is { [key: string]: Json } {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function getAt(root: Json, path: string[]): Json {
  let node: Json = root;
  for (const key of path) {
    if (!isObject(node) || !Object.hasOwn(node, key)) return null;
    node = node[key];
  }
  return node;
}

/**
 * Incoming data in stored form: arrays become objects keyed by index, empty
 * objects and nulls disappear, and the `.priority` and `.value` wrappers the
 * SDK may send are unwrapped. Throws on a key that cannot be stored.
 */
export function normalise(data: unknown): Json {
  if (data === null || data === undefined) return null;
  if (typeof data === 'boolean' || typeof data === 'string') return data;
  if (typeof data === 'number') return Number.isFinite(data) ? data : null;
  if (Array.isArray(data)) data = Object.fromEntries(data.map((v, i) => [String(i), v]));
  if (!isObject(data)) throw new Error('unsupported value');
  if (Object.hasOwn(data, '.value')) return normalise(data['.value']);
  const out: { [key: string]: Json } = {};
  for (const [key, value] of Object.entries(data)) {
    if (key === '.priority' || key === '.sv') continue;
    if (!isValidKey(key)) throw new Error(`invalid key "${key}"`);
    const child = normalise(value);
    if (child !== null) out[key] = child;
  }
  return Object.keys(out).length ? out : null;
}

/** Replaces the value at `path`, pruning parents that become empty. Returns the new root. */
export function setAt(root: Json, path: string[], value: Json): Json {
  if (path.length === 0) return value;
  const [key, ...rest] = path;
  const base = isObject(root) ? { ...root } : {};
  const child = setAt(Object.hasOwn(base, key) ? base[key] : null, rest, value);
  if (child === null) delete base[key];
  else base[key] = child;
  return Object.keys(base).length ? base : null;
}

/** Replaces `{".sv": ...}` placeholders with the server's values; `current` is the data they land on. */
export function resolveServerValues(data: unknown, current: Json, now: number): unknown {
  if (isObject(data as Json) && Object.hasOwn(data as object, '.sv')) {
    const sv = (data as any)['.sv'];
    if (sv === 'timestamp') return now;
    if (isObject(sv) && typeof sv.increment === 'number') {
      return (typeof current === 'number' ? current : 0) + sv.increment;
    }
    throw new Error('unsupported server value');
  }
  if (Array.isArray(data)) return data.map((v, i) => resolveServerValues(v, getAt(current, [String(i)]), now));
  if (isObject(data as Json)) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(data as object)) out[k] = resolveServerValues(v, getAt(current, [k]), now);
    return out;
  }
  return data;
}

export function isPrefix(prefix: string[], path: string[]): boolean {
  return prefix.length <= path.length && prefix.every((s, i) => s === path[i]);
}

export function jsonEqual(a: Json, b: Json): boolean {
  if (a === b) return true;
  if (!isObject(a) || !isObject(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.hasOwn(b, k) && jsonEqual(a[k], b[k]));
}
