import path from 'node:path';
import type { AuthContext } from '../auth.ts';
import { JsonFile } from '../json-file.ts';
import { canReadNode, canWriteNode, writeRuleLocation } from '../rules.ts';
import { getAt, isPrefix, isValidKey, normalise, resolveServerValues, setAt, splitPath, type Json } from './tree.ts';

/** Who is writing: a signed-in account, nobody, or the server itself (instructor tools, relay page). */
export type Writer = AuthContext | null | 'server';

export class DatabaseError extends Error {
  constructor(
    readonly status: 'permission_denied' | 'invalid_data',
    message: string,
  ) {
    super(message);
  }
}

/** One active listen: the connection is told the value at `path` now and after every change. */
export interface Listen {
  path: string[];
  /** Set for queries with parameters; every push for them carries it. */
  tag?: number;
  /** The query object as the client sent it, echoed when the listen is revoked. */
  query?: unknown;
  push(frame: { a: 'd' | 'm'; b: Record<string, unknown> }): void;
}

export class RealtimeDatabase {
  private readonly file: JsonFile<{ root: Json }>;
  private readonly listens = new Set<Listen>();

  constructor(dataDir: string) {
    this.file = new JsonFile(path.join(dataDir, 'rtdb.json'), () => ({ root: null }));
  }

  flush(): void {
    this.file.flush();
  }

  get(path: string[] | string): Json {
    return getAt(this.file.data.root, typeof path === 'string' ? splitPath(path) : path);
  }

  canRead(path: string[], auth: AuthContext | null): boolean {
    return canReadNode(path, auth);
  }

  addListen(listen: Listen): void {
    this.listens.add(listen);
  }

  removeListen(listen: Listen): void {
    this.listens.delete(listen);
  }

  /** The active listens, by the path each listens to: a client that leaks them shows here. */
  listenCounts(): Record<string, number> {
    const counts: Record<string, number> = {};
    for (const listen of this.listens) {
      const key = '/' + listen.path.join('/');
      counts[key] = (counts[key] ?? 0) + 1;
    }
    return counts;
  }

  /** Replaces the value at `path` (null removes it). Listeners hear of it before this returns. */
  set(path: string[], data: unknown, writer: Writer): void {
    this.write(path, [[[], data]], writer, 'd');
  }

  /** Writes several children of `path` at once; keys may be relative paths. */
  update(path: string[], children: Record<string, unknown>, writer: Writer): void {
    if (!children || typeof children !== 'object' || Array.isArray(children)) {
      throw new DatabaseError('invalid_data', 'update needs an object of children');
    }
    this.write(
      path,
      Object.entries(children).map(([key, value]) => [splitPath(key), value]),
      writer,
      'm',
    );
  }

  private write(base: string[], changes: Array<[string[], unknown]>, writer: Writer, kind: 'd' | 'm'): void {
    const oldRoot = this.file.data.root;
    const now = Date.now();
    let newRoot = oldRoot;
    const changed: string[][] = [];
    for (const [relative, raw] of changes) {
      const full = [...base, ...relative];
      if (!full.every(isValidKey)) throw new DatabaseError('invalid_data', `Invalid path /${full.join('/')}`);
      let value: Json;
      try {
        value = normalise(resolveServerValues(raw, getAt(newRoot, full), now));
      } catch (error) {
        throw new DatabaseError('invalid_data', `Invalid data at /${full.join('/')}: ${(error as Error).message}`);
      }
      newRoot = setAt(newRoot, full, value);
      changed.push(full);
    }
    if (writer !== 'server') this.checkWriteRules(changed, oldRoot, newRoot, writer);
    this.file.data.root = newRoot;
    this.file.changed();
    this.notify(base, kind === 'm' ? changes.map(([relative]) => relative) : null);
  }

  private checkWriteRules(changed: string[][], oldRoot: Json, newRoot: Json, auth: AuthContext | null): void {
    const judged = new Set<string>();
    for (const full of changed) {
      const location = writeRuleLocation(full);
      if (!location) throw new DatabaseError('permission_denied', 'Permission denied');
      const key = location.join('/');
      if (judged.has(key)) continue;
      judged.add(key);
      if (!canWriteNode(location, getAt(oldRoot, location), getAt(newRoot, location), auth)) {
        throw new DatabaseError('permission_denied', 'Permission denied');
      }
    }
  }

  /**
   * Tells every affected listen about a write at `base` (a merge when
   * `children` is given). A listen at or above the write gets just the written
   * data; a listen below it gets its own whole value.
   */
  private notify(base: string[], children: string[][] | null): void {
    for (const listen of this.listens) {
      if (listen.tag === undefined && isPrefix(listen.path, base)) {
        if (children === null) {
          listen.push({ a: 'd', b: { p: base.join('/'), d: this.get(base) } });
        } else {
          const data: Record<string, Json> = {};
          for (const child of children) data[child.join('/')] = this.get([...base, ...child]);
          listen.push({ a: 'm', b: { p: base.join('/'), d: data } });
        }
        continue;
      }
      const touched = children === null ? [base] : children.map((child) => [...base, ...child]);
      if (touched.some((path) => isPrefix(path, listen.path) || isPrefix(listen.path, path))) {
        const frame: Record<string, unknown> = { p: listen.path.join('/'), d: this.get(listen.path) };
        if (listen.tag !== undefined) frame.t = listen.tag;
        listen.push({ a: 'd', b: frame });
      }
    }
  }
}
