import type { Lesson } from './course-records';

/**
 * Puts lessons in course order: first those named by `order` (ids without a
 * lesson and second mentions skipped), then every other lesson in the order
 * they were read.
 */
export function orderLessons(lessons: readonly Lesson[], order: readonly string[]): Lesson[] {
  const unplaced = new Map<string, Lesson>();
  for (const lesson of lessons) unplaced.set(lesson.id, lesson);
  const ordered: Lesson[] = [];
  for (const id of order) {
    const lesson = unplaced.get(id);
    if (lesson === undefined) continue;
    ordered.push(lesson);
    unplaced.delete(id);
  }
  // A Map iterates in insertion order, which is the read order.
  ordered.push(...unplaced.values());
  return ordered;
}

/** Timeline entries by `offset_seconds`, smaller first; stable, and entries without a numeric offset last. */
export function sortTimeline<T extends { offset_seconds?: unknown }>(entries: readonly T[]): T[] {
  const key = (entry: T) => (Number.isFinite(entry.offset_seconds) ? (entry.offset_seconds as number) : Infinity);
  return [...entries].sort((a, b) => {
    const ka = key(a);
    const kb = key(b);
    return ka === kb ? 0 : ka < kb ? -1 : 1;
  });
}
