// The code snippets the instructor pushed during this visit to a class, newest
// first, kept in the tab's session storage so that a reload or leaving and
// rejoining the class does not lose them. The stored list is read back as
// untrusted: anything malformed is dropped, never shown.
import { createSignal, type Accessor } from 'solid-js';
import type { CodeSnippet } from './lesson-state';

export interface SnippetEntry {
  id: number;
  code: string;
  language?: string;
  /** Milliseconds since the epoch. */
  receivedAt: number;
  /** The student has looked at it since it arrived (selected, copied or dismissed it). */
  seen: boolean;
}

/** Enough for a long class; the oldest fall off beyond it. */
export const HISTORY_LIMIT = 50;

export const historyKey = (courseId: string) => `tvr_snippets_${courseId}`;

/**
 * Adds a snippet at the front. Every session value re-applies the lesson's
 * current record, so a snippet equal to the newest one is the same push and
 * adds nothing.
 */
export function addSnippet(entries: readonly SnippetEntry[], snippet: CodeSnippet, now: number): SnippetEntry[] {
  const newest = entries[0];
  if (newest && newest.code === snippet.code && newest.language === snippet.language) return [...entries];
  const id = entries.reduce((max, entry) => Math.max(max, entry.id), 0) + 1;
  const entry: SnippetEntry = { id, code: snippet.code, receivedAt: now, seen: false };
  if (snippet.language !== undefined) entry.language = snippet.language;
  return [entry, ...entries].slice(0, HISTORY_LIMIT);
}

export function markSeen(entries: readonly SnippetEntry[], id: number): SnippetEntry[] {
  return entries.map((entry) => (entry.id === id && !entry.seen ? { ...entry, seen: true } : entry));
}

/** The stored list, with every entry that is not well formed left out. */
export function parseHistory(stored: string | null): SnippetEntry[] {
  if (!stored) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const entries: SnippetEntry[] = [];
  for (const item of value) {
    if (typeof item !== 'object' || item === null) continue;
    const { id, code, language, receivedAt, seen } = item as Record<string, unknown>;
    if (!Number.isSafeInteger(id) || typeof code !== 'string' || !Number.isFinite(receivedAt)) continue;
    if (language !== undefined && typeof language !== 'string') continue;
    const entry: SnippetEntry = { id: id as number, code, receivedAt: receivedAt as number, seen: seen === true };
    if (language !== undefined) entry.language = language;
    entries.push(entry);
  }
  return entries.slice(0, HISTORY_LIMIT);
}

export interface SnippetHistory {
  entries: Accessor<SnippetEntry[]>;
  add(snippet: CodeSnippet): void;
  markSeen(id: number): void;
}

/** The visit's history of one course, read from and written to `storage` (the tab's session storage). */
export function createSnippetHistory(courseId: string, storage: Storage | null = sessionStorageOrNull()): SnippetHistory {
  const key = historyKey(courseId);
  const read = () => {
    try {
      return parseHistory(storage?.getItem(key) ?? null);
    } catch {
      return [];
    }
  };
  const [entries, setEntries] = createSignal<SnippetEntry[]>(read());
  const save = (next: SnippetEntry[]) => {
    setEntries(next);
    try {
      storage?.setItem(key, JSON.stringify(next));
    } catch (error) {
      // A full or refused storage only costs the history after a reload.
      console.error('Snippet history not saved:', error);
    }
  };
  return {
    entries,
    add: (snippet) => {
      const next = addSnippet(entries(), snippet, Date.now());
      if (next.length !== entries().length || next[0] !== entries()[0]) save(next);
    },
    markSeen: (id) => save(markSeen(entries(), id)),
  };
}

function sessionStorageOrNull(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}
