/**
 * Whether an id (of a course or lesson, say from an address typed by hand)
 * names exactly one record in both back-end databases: not empty, and none of
 * the characters the Realtime Database refuses in keys (a refused key throws)
 * or "/", which would reach another record.
 */
export function isRecordId(id: unknown): id is string {
  return typeof id === 'string' && id !== '' && !/[/.#$[\]]/.test(id);
}
