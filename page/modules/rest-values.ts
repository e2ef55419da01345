// Document fields as the Firestore REST API sends them (typed values, proto3
// JSON), decoded to what the SDK's `data()` gives: numbers for integers,
// Timestamps for times, plain objects and arrays. Only the kinds course
// material uses are decoded; any other kind, or a malformed value, makes the
// whole decode fail so that the caller reads through the SDK instead. The
// SDK's Timestamp is loaded only for documents that hold a time (course
// documents hold none, so the course list decodes without the SDK).
import type { Timestamp } from 'firebase/firestore/lite';
import { loadFirestore } from '../shell/backend';
import { isPlainObject } from './plain-object';

const TIMESTAMP = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?Z$/;

class Undecodable extends Error {}
/** A time met while the SDK's Timestamp is not loaded yet. */
class TimestampNeeded extends Error {}

type TimestampClass = typeof Timestamp;
let TimestampType: TimestampClass | null = null;

function decodeValue(value: unknown): unknown {
  if (!isPlainObject(value)) throw new Undecodable();
  const kinds = Object.keys(value);
  if (kinds.length !== 1) throw new Undecodable();
  const kind = kinds[0];
  const inner = value[kind];
  switch (kind) {
    case 'nullValue':
      return null;
    case 'booleanValue':
      if (typeof inner !== 'boolean') throw new Undecodable();
      return inner;
    case 'stringValue':
      if (typeof inner !== 'string') throw new Undecodable();
      return inner;
    case 'integerValue': {
      const number = typeof inner === 'string' && /^-?\d+$/.test(inner) ? Number(inner) : inner;
      if (typeof number !== 'number' || !Number.isInteger(number)) throw new Undecodable();
      return number;
    }
    case 'doubleValue': {
      const number = typeof inner === 'string' ? Number(inner) : inner;
      if (typeof number !== 'number' || (typeof inner === 'string' && !['NaN', 'Infinity', '-Infinity'].includes(inner)))
        throw new Undecodable();
      return number;
    }
    case 'timestampValue': {
      const match = typeof inner === 'string' ? TIMESTAMP.exec(inner) : null;
      if (!match) throw new Undecodable();
      const seconds = Math.floor(Date.parse(`${match[1]}Z`) / 1000);
      if (!Number.isFinite(seconds)) throw new Undecodable();
      if (TimestampType === null) throw new TimestampNeeded();
      return new TimestampType(seconds, Number((match[2] ?? '').padEnd(9, '0')));
    }
    case 'arrayValue': {
      if (!isPlainObject(inner)) throw new Undecodable();
      const values = inner.values ?? [];
      if (!Array.isArray(values)) throw new Undecodable();
      return values.map(decodeValue);
    }
    case 'mapValue': {
      if (!isPlainObject(inner)) throw new Undecodable();
      const fields = inner.fields ?? {};
      if (!isPlainObject(fields)) throw new Undecodable();
      return decodeMap(fields);
    }
    default:
      throw new Undecodable();
  }
}

function decodeMap(fields: Record<string, unknown>): Record<string, unknown> {
  const data: Record<string, unknown> = {};
  // Defined, not assigned: a field named `__proto__` stays a field.
  for (const [name, value] of Object.entries(fields))
    Object.defineProperty(data, name, { value: decodeValue(value), enumerable: true, writable: true, configurable: true });
  return data;
}

function decodeAll(documents: readonly { id: string; fields: Record<string, unknown> }[]): { id: string; data: Record<string, unknown> }[] | undefined {
  try {
    return documents.map(({ id, fields }) => ({ id, data: decodeMap(fields) }));
  } catch (error) {
    if (error instanceof Undecodable) return undefined;
    throw error;
  }
}

/**
 * The documents' fields as `data()` would give them, each with its id; or
 * undefined when a field of any of them cannot be decoded. Waits for the
 * SDK's Timestamp only when a document holds a time.
 */
export async function decodeDocuments(
  documents: readonly { id: string; fields: Record<string, unknown> }[],
): Promise<{ id: string; data: Record<string, unknown> }[] | undefined> {
  try {
    return decodeAll(documents);
  } catch (error) {
    if (!(error instanceof TimestampNeeded)) throw error;
  }
  TimestampType = (await loadFirestore()).Timestamp;
  return decodeAll(documents);
}
