import { describe, expect, it } from 'vitest';
import { addSnippet, HISTORY_LIMIT, markSeen, parseHistory, type SnippetEntry } from '../../modules/snippet-history';

describe('snippet history', () => {
  it('puts a new push first, unseen, and takes a re-applied newest snippet as the same push', () => {
    let entries = addSnippet([], { code: 'print(1)', language: 'python' }, 1000);
    entries = addSnippet(entries, { code: 'print(2)', language: 'python' }, 2000);
    // Every session value applies the lesson's current record again.
    entries = addSnippet(entries, { code: 'print(2)', language: 'python' }, 3000);
    expect(entries.map((e) => [e.id, e.code, e.receivedAt, e.seen])).toEqual([
      [2, 'print(2)', 2000, false],
      [1, 'print(1)', 1000, false],
    ]);
    // The same code pushed again after another one is a new push; another language too.
    entries = addSnippet(entries, { code: 'print(1)', language: 'python' }, 4000);
    entries = addSnippet(entries, { code: 'print(1)' }, 5000);
    expect(entries.map((e) => e.id)).toEqual([4, 3, 2, 1]);
    expect(markSeen(entries, 3).map((e) => e.seen)).toEqual([false, true, false, false]);
  });

  it('keeps the newest entries up to the limit', () => {
    let entries: SnippetEntry[] = [];
    for (let i = 0; i < HISTORY_LIMIT + 5; i++) entries = addSnippet(entries, { code: `x = ${i}` }, i);
    expect(entries).toHaveLength(HISTORY_LIMIT);
    expect(entries[0].code).toBe(`x = ${HISTORY_LIMIT + 4}`);
  });

  it('reads back only well-formed entries from storage', () => {
    const good = { id: 1, code: 'a', language: 'python', receivedAt: 5, seen: true };
    expect(parseHistory(JSON.stringify([good]))).toEqual([good]);
    for (const stored of [null, '', 'not json', '{"id":1}', '"text"']) expect(parseHistory(stored)).toEqual([]);
    const mixed = [null, 7, { ...good, id: 'x' }, { ...good, code: 3 }, { ...good, language: 4 }, { ...good, receivedAt: 'now' }, { id: 2, code: '<b>', receivedAt: 1 }];
    expect(parseHistory(JSON.stringify(mixed))).toEqual([{ id: 2, code: '<b>', receivedAt: 1, seen: false }]);
  });
});
