/** True for a JSON object (not null, not a list): the only shape a back-end record can have. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
