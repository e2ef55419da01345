/**
 * True when `id` can name one Realtime Database child: characters the database
 * refuses in keys would throw, and "/" would reach another node.
 */
export function isDatabaseKey(id: unknown): id is string {
  return typeof id === 'string' && id !== '' && !/[/.#$[\]]/.test(id);
}
