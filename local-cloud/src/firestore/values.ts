/**
 * Firestore values in their REST (proto3 JSON) form: equality, ordering, field
 * paths, and reading or writing a value at a path inside a document's fields.
 */
export type Value = Record<string, any>;
export type Fields = Record<string, Value>;

const TYPE_ORDER: Record<string, number> = {
  nullValue: 0,
  booleanValue: 1,
  integerValue: 2,
  doubleValue: 2,
  timestampValue: 3,
  stringValue: 4,
  bytesValue: 5,
  referenceValue: 6,
  geoPointValue: 7,
  arrayValue: 8,
  mapValue: 9,
};

export function valueKind(value: Value): string {
  for (const key of Object.keys(value)) if (key in TYPE_ORDER) return key;
  throw new Error(`Unknown value type: ${JSON.stringify(value)}`);
}

export function typeOrder(value: Value): number {
  return TYPE_ORDER[valueKind(value)];
}

function numberOf(value: Value): number {
  return 'integerValue' in value ? Number(value.integerValue) : Number(value.doubleValue);
}

/** Seconds and nanoseconds of an RFC 3339 UTC time, for exact comparison. */
export function parseTimestamp(text: string): [number, number] {
  const match = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?(Z|[+-]\d\d:\d\d)$/.exec(text);
  if (!match) throw new Error(`Bad timestamp: ${text}`);
  const seconds = Date.parse(`${match[1]}${match[3]}`) / 1000;
  const nanos = Number((match[2] ?? '').padEnd(9, '0'));
  return [seconds, nanos];
}

/** Stored timestamps are always UTC with nine fraction digits: the SDK rejects offsets on read. */
export function normaliseTimestamp(text: string): string {
  const [seconds, nanos] = parseTimestamp(text);
  const base = new Date(seconds * 1000).toISOString().slice(0, 19);
  return `${base}.${String(nanos).padStart(9, '0')}Z`;
}

let lastNow = '';
let sameMsCount = 0;
/** The server's clock as a timestamp; strictly increasing so update times order writes. */
export function nowTimestamp(): string {
  const iso = new Date().toISOString().slice(0, 23);
  sameMsCount = iso === lastNow ? sameMsCount + 1 : 0;
  lastNow = iso;
  return `${iso}${String(sameMsCount).padStart(6, '0')}Z`;
}

function compareNumbers(a: Value, b: Value): number {
  if ('integerValue' in a && 'integerValue' in b) {
    const x = BigInt(a.integerValue);
    const y = BigInt(b.integerValue);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const x = numberOf(a);
  const y = numberOf(b);
  if (Number.isNaN(x)) return Number.isNaN(y) ? 0 : -1;
  if (Number.isNaN(y)) return 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

function compareStrings(a: string, b: string): number {
  // Firestore orders strings by their UTF-8 bytes.
  return Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
}

/** Segment-wise order of resource names, so document ids sort within their collection. */
export function compareNames(a: string, b: string): number {
  const x = a.split('/');
  const y = b.split('/');
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const c = compareStrings(x[i], y[i]);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

export function compareValues(a: Value, b: Value): number {
  const ta = typeOrder(a);
  const tb = typeOrder(b);
  if (ta !== tb) return ta - tb;
  const kind = valueKind(a);
  switch (kind) {
    case 'nullValue':
      return 0;
    case 'booleanValue':
      return Number(a.booleanValue) - Number(b.booleanValue);
    case 'integerValue':
    case 'doubleValue':
      return compareNumbers(a, b);
    case 'timestampValue': {
      const [s1, n1] = parseTimestamp(a.timestampValue);
      const [s2, n2] = parseTimestamp(b.timestampValue);
      return s1 !== s2 ? s1 - s2 : n1 - n2;
    }
    case 'stringValue':
      return compareStrings(a.stringValue, b.stringValue);
    case 'bytesValue':
      return Buffer.compare(Buffer.from(a.bytesValue, 'base64'), Buffer.from(b.bytesValue, 'base64'));
    case 'referenceValue':
      return compareNames(a.referenceValue, b.referenceValue);
    case 'geoPointValue': {
      const lat = (a.geoPointValue.latitude ?? 0) - (b.geoPointValue.latitude ?? 0);
      return lat !== 0 ? lat : (a.geoPointValue.longitude ?? 0) - (b.geoPointValue.longitude ?? 0);
    }
    case 'arrayValue': {
      const x = a.arrayValue.values ?? [];
      const y = b.arrayValue.values ?? [];
      for (let i = 0; i < Math.min(x.length, y.length); i++) {
        const c = compareValues(x[i], y[i]);
        if (c !== 0) return c;
      }
      return x.length - y.length;
    }
    case 'mapValue': {
      const x = Object.keys(a.mapValue.fields ?? {}).sort(compareStrings);
      const y = Object.keys(b.mapValue.fields ?? {}).sort(compareStrings);
      for (let i = 0; i < Math.min(x.length, y.length); i++) {
        const k = compareStrings(x[i], y[i]);
        if (k !== 0) return k;
        const c = compareValues(a.mapValue.fields[x[i]], b.mapValue.fields[y[i]]);
        if (c !== 0) return c;
      }
      return x.length - y.length;
    }
  }
  return 0;
}

export function valuesEqual(a: Value, b: Value): boolean {
  if (typeOrder(a) !== typeOrder(b)) return false;
  if (valueKind(a) === 'doubleValue' || valueKind(b) === 'doubleValue') {
    const x = numberOf(a);
    const y = numberOf(b);
    return x === y || (Number.isNaN(x) && Number.isNaN(y));
  }
  return compareValues(a, b) === 0;
}

/** Splits a field path such as step_completions.`l1:s2` into its segments. */
export function parseFieldPath(path: string): string[] {
  const segments: string[] = [];
  let current = '';
  let quoted = false;
  let wasQuoted = false;
  for (let i = 0; i < path.length; i++) {
    const c = path[i];
    if (quoted) {
      if (c === '\\' && i + 1 < path.length) current += path[++i];
      else if (c === '`') quoted = false;
      else current += c;
    } else if (c === '`') {
      quoted = true;
      wasQuoted = true;
    } else if (c === '.') {
      if (current === '' && !wasQuoted) throw new Error(`Invalid field path: ${path}`);
      segments.push(current);
      current = '';
      wasQuoted = false;
    } else {
      current += c;
    }
  }
  if (quoted || (current === '' && !wasQuoted)) throw new Error(`Invalid field path: ${path}`);
  segments.push(current);
  // Names like __x__ are reserved by the service (and keep "__proto__" out of plain objects).
  if (segments.some((s) => /^__.*__$/.test(s))) throw new Error(`Reserved field name in ${path}`);
  return segments;
}

export function getField(fields: Fields, path: string[]): Value | undefined {
  let value: Value | undefined = fields[path[0]];
  for (const segment of path.slice(1)) {
    if (!value || !('mapValue' in value)) return undefined;
    value = value.mapValue.fields?.[segment];
  }
  return value;
}

export function setField(fields: Fields, path: string[], value: Value): void {
  let container = fields;
  for (const segment of path.slice(0, -1)) {
    const next = container[segment];
    if (!next || !('mapValue' in next)) container[segment] = { mapValue: { fields: {} } };
    const map = container[segment].mapValue;
    map.fields ??= {};
    container = map.fields;
  }
  container[path[path.length - 1]] = value;
}

export function deleteField(fields: Fields, path: string[]): void {
  let container: Fields | undefined = fields;
  for (const segment of path.slice(0, -1)) {
    const next: Value | undefined = container?.[segment];
    if (!next || !('mapValue' in next)) return;
    container = next.mapValue.fields;
  }
  if (container) delete container[path[path.length - 1]];
}

/** Rejects values the store cannot hold, with the reason. */
export function checkValue(value: unknown, where: string): void {
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error(`${where}: not a value`);
  const kind = valueKind(value as Value);
  const v = value as Value;
  if (kind === 'timestampValue') parseTimestamp(v.timestampValue);
  if (kind === 'integerValue' && !/^-?\d+$/.test(String(v.integerValue))) throw new Error(`${where}: bad integer`);
  if (kind === 'arrayValue') (v.arrayValue.values ?? []).forEach((x: unknown, i: number) => checkValue(x, `${where}[${i}]`));
  if (kind === 'mapValue') checkFields(v.mapValue.fields ?? {}, where);
}

/** Rejects a document's or map's fields when a name is reserved or a value cannot be stored. */
export function checkFields(fields: unknown, where: string): void {
  if (!fields || typeof fields !== 'object' || Array.isArray(fields)) throw new Error(`${where}: fields must be an object`);
  for (const [k, x] of Object.entries(fields)) {
    if (/^__.*__$/.test(k)) throw new Error(`${where}: field name "${k}" is reserved`);
    checkValue(x, `${where}.${k}`);
  }
}

/** Stored form of a value: timestamps normalised, everything else as sent. */
export function normaliseValue(value: Value): Value {
  if ('timestampValue' in value) return { timestampValue: normaliseTimestamp(value.timestampValue) };
  if ('integerValue' in value) return { integerValue: String(value.integerValue) };
  if ('arrayValue' in value) return { arrayValue: { values: (value.arrayValue.values ?? []).map(normaliseValue) } };
  if ('mapValue' in value) {
    const fields: Fields = {};
    for (const [k, v] of Object.entries(value.mapValue.fields ?? {})) fields[k] = normaliseValue(v as Value);
    return { mapValue: { fields } };
  }
  return value;
}
