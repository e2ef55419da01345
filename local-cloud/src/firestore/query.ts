import { HttpError, googleError } from '../http-util.ts';
import {
  compareNames,
  compareValues,
  getField,
  parseFieldPath,
  typeOrder,
  valueKind,
  valuesEqual,
  type Fields,
  type Value,
} from './values.ts';

/** A stored document as a query sees it: its full resource name and fields. */
export interface QueryDoc {
  name: string;
  fields: Fields;
}

interface Order {
  path: string[] | '__name__';
  descending: boolean;
}

function fieldOf(doc: QueryDoc, path: string[] | '__name__'): Value | undefined {
  return path === '__name__' ? { referenceValue: doc.name } : getField(doc.fields, path);
}

function pathOf(fieldPath: unknown): string[] | '__name__' {
  if (typeof fieldPath !== 'string') throw googleError(400, 'INVALID_ARGUMENT', 'A field path is missing');
  if (fieldPath === '__name__') return '__name__';
  try {
    return parseFieldPath(fieldPath);
  } catch (error) {
    throw googleError(400, 'INVALID_ARGUMENT', (error as Error).message);
  }
}

function isNaNValue(v: Value | undefined): boolean {
  return v !== undefined && valueKind(v) === 'doubleValue' && Number.isNaN(Number(v.doubleValue));
}

function matches(doc: QueryDoc, filter: any): boolean {
  if (filter.compositeFilter) {
    const parts: any[] = filter.compositeFilter.filters ?? [];
    return filter.compositeFilter.op === 'OR' ? parts.some((f) => matches(doc, f)) : parts.every((f) => matches(doc, f));
  }
  if (filter.unaryFilter) {
    const v = fieldOf(doc, pathOf(filter.unaryFilter.field?.fieldPath));
    switch (filter.unaryFilter.op) {
      case 'IS_NULL':
        return v !== undefined && valueKind(v) === 'nullValue';
      case 'IS_NOT_NULL':
        return v !== undefined && valueKind(v) !== 'nullValue';
      case 'IS_NAN':
        return isNaNValue(v);
      case 'IS_NOT_NAN':
        return v !== undefined && !isNaNValue(v) && valueKind(v) !== 'nullValue';
    }
    throw googleError(400, 'INVALID_ARGUMENT', `Unknown filter ${filter.unaryFilter.op}`);
  }
  if (filter.fieldFilter) {
    const { field, op, value } = filter.fieldFilter;
    const v = fieldOf(doc, pathOf(field?.fieldPath));
    if (v === undefined) return false;
    const list: Value[] = value?.arrayValue?.values ?? [];
    const sameType = () => typeOrder(v) === typeOrder(value);
    switch (op) {
      case 'EQUAL':
        return valuesEqual(v, value);
      case 'NOT_EQUAL':
        return valueKind(v) !== 'nullValue' && !valuesEqual(v, value);
      case 'LESS_THAN':
        return sameType() && compareValues(v, value) < 0;
      case 'LESS_THAN_OR_EQUAL':
        return sameType() && compareValues(v, value) <= 0;
      case 'GREATER_THAN':
        return sameType() && compareValues(v, value) > 0;
      case 'GREATER_THAN_OR_EQUAL':
        return sameType() && compareValues(v, value) >= 0;
      case 'ARRAY_CONTAINS':
        return 'arrayValue' in v && (v.arrayValue.values ?? []).some((x: Value) => valuesEqual(x, value));
      case 'ARRAY_CONTAINS_ANY':
        return 'arrayValue' in v && (v.arrayValue.values ?? []).some((x: Value) => list.some((y) => valuesEqual(x, y)));
      case 'IN':
        return list.some((y) => valuesEqual(v, y));
      case 'NOT_IN':
        return valueKind(v) !== 'nullValue' && !list.some((y) => valuesEqual(v, y));
    }
    throw googleError(400, 'INVALID_ARGUMENT', `Unknown filter operator ${op}`);
  }
  throw googleError(400, 'INVALID_ARGUMENT', 'Unknown filter');
}

function compareDocs(a: QueryDoc, b: QueryDoc, orders: Order[]): number {
  for (const order of orders) {
    const c =
      order.path === '__name__' ? compareNames(a.name, b.name) : compareValues(fieldOf(a, order.path)!, fieldOf(b, order.path)!);
    if (c !== 0) return order.descending ? -c : c;
  }
  return 0;
}

/** Position of a document against a cursor's values, in the query's order. */
function compareToCursor(doc: QueryDoc, cursor: Value[], orders: Order[]): number {
  for (let i = 0; i < Math.min(cursor.length, orders.length); i++) {
    const order = orders[i];
    const v = fieldOf(doc, order.path)!;
    const c = order.path === '__name__' ? compareNames(doc.name, cursor[i].referenceValue ?? '') : compareValues(v, cursor[i]);
    if (c !== 0) return order.descending ? -c : c;
  }
  return 0;
}

function readInt(value: unknown): number | undefined {
  if (value === undefined || value === null) return undefined;
  const n = typeof value === 'object' ? Number((value as any).value) : Number(value);
  if (!Number.isInteger(n) || n < 0) throw googleError(400, 'INVALID_ARGUMENT', 'limit and offset must be whole numbers');
  return n;
}

/**
 * Runs a structured query over the documents of one collection: filters,
 * ordering (document name last, as the service does), cursors, offset, limit
 * and field selection.
 */
export function runStructuredQuery(docs: QueryDoc[], query: any): QueryDoc[] {
  if (query.findNearest) throw new HttpError(501, { error: { code: 501, message: 'Vector search is not offered', status: 'UNIMPLEMENTED' } });
  const orders: Order[] = (query.orderBy ?? []).map((o: any) => ({
    path: pathOf(o.field?.fieldPath),
    descending: o.direction === 'DESCENDING',
  }));
  if (!orders.some((o) => o.path === '__name__')) {
    orders.push({ path: '__name__', descending: orders.length ? orders[orders.length - 1].descending : false });
  }
  let result = docs.filter(
    (doc) => orders.every((o) => fieldOf(doc, o.path) !== undefined) && (!query.where || matches(doc, query.where)),
  );
  result.sort((a, b) => compareDocs(a, b, orders));
  if (query.startAt) {
    const { values = [], before = false } = query.startAt;
    result = result.filter((doc) => {
      const c = compareToCursor(doc, values, orders);
      return before ? c >= 0 : c > 0;
    });
  }
  if (query.endAt) {
    const { values = [], before = false } = query.endAt;
    result = result.filter((doc) => {
      const c = compareToCursor(doc, values, orders);
      return before ? c < 0 : c <= 0;
    });
  }
  const offset = readInt(query.offset) ?? 0;
  const limit = readInt(query.limit);
  result = result.slice(offset, limit === undefined ? undefined : offset + limit);
  const selected: Array<string[] | '__name__'> | undefined = query.select?.fields?.map((f: any) => pathOf(f.fieldPath));
  if (selected) {
    result = result.map((doc) => {
      const fields: Fields = {};
      for (const path of selected) {
        if (path === '__name__') continue;
        const v = getField(doc.fields, path);
        if (v !== undefined) fields[path[0]] = path.length === 1 ? v : projectInto(fields[path[0]], path.slice(1), v);
      }
      return { name: doc.name, fields };
    });
  }
  return result;
}

function projectInto(existing: Value | undefined, rest: string[], value: Value): Value {
  const fields = existing?.mapValue?.fields ? { ...existing.mapValue.fields } : {};
  fields[rest[0]] = rest.length === 1 ? value : projectInto(fields[rest[0]], rest.slice(1), value);
  return { mapValue: { fields } };
}
