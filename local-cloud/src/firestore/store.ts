import path from 'node:path';
import { JsonFile } from '../json-file.ts';
import { compareNames, type Fields } from './values.ts';

export const DATABASE_ROOT = 'projects/demo-tavrel/databases/(default)/documents';

export interface StoredDoc {
  fields: Fields;
  createTime: string;
  updateTime: string;
}

/** Every Firestore document, keyed by its path below the database root ("courses/c1/lessons/l1"). */
export class DocumentStore {
  private readonly file: JsonFile<Record<string, StoredDoc>>;
  readonly docs: Map<string, StoredDoc>;

  constructor(dataDir: string) {
    this.file = new JsonFile(path.join(dataDir, 'firestore.json'), () => ({}));
    this.docs = new Map(Object.entries(this.file.data));
  }

  get(docPath: string): StoredDoc | undefined {
    return this.docs.get(docPath);
  }

  /** Applies a batch of changes at once: a document maps to its new state, or null when deleted. */
  apply(changes: Map<string, StoredDoc | null>): void {
    for (const [docPath, doc] of changes) {
      if (doc) this.docs.set(docPath, doc);
      else this.docs.delete(docPath);
    }
    this.file.replace(Object.fromEntries(this.docs));
  }

  /** Direct children of a collection, e.g. "courses/c1/lessons". */
  collection(collectionPath: string): Array<[string, StoredDoc]> {
    const prefix = `${collectionPath}/`;
    const depth = collectionPath.split('/').length + 1;
    return [...this.docs]
      .filter(([p]) => p.startsWith(prefix) && p.split('/').length === depth)
      .sort(([a], [b]) => compareNames(a, b));
  }

  /** Deletes every document whose path starts with one of the prefixes ("courses/", "enrollments/"). */
  deleteUnder(prefixes: string[]): void {
    for (const key of [...this.docs.keys()]) if (prefixes.some((p) => key.startsWith(p))) this.docs.delete(key);
    this.file.replace(Object.fromEntries(this.docs));
  }

  flush(): void {
    this.file.flush();
  }
}

const RESERVED_ID = /^__.*__$/;

/** The path below the root of a full document name, or null when it is not a document of this database. */
export function documentPathOf(name: unknown): string | null {
  if (typeof name !== 'string' || !name.startsWith(`${DATABASE_ROOT}/`)) return null;
  const rel = name.slice(DATABASE_ROOT.length + 1);
  return isDocumentPath(rel) ? rel : null;
}

export function isDocumentPath(rel: string): boolean {
  const segments = rel.split('/');
  return segments.length >= 2 && segments.length % 2 === 0 && segments.every(isValidSegment);
}

export function isValidSegment(s: string): boolean {
  return s !== '' && s !== '.' && s !== '..' && !RESERVED_ID.test(s) && Buffer.byteLength(s) <= 1500;
}
