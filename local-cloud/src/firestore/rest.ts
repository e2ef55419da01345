import { randomBytes } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import type { AuthContext } from '../auth.ts';
import { googleError, HttpError, readJsonBody } from '../http-util.ts';
import { canReadDocument, canWriteDocument } from '../rules.ts';
import { runStructuredQuery, type QueryDoc } from './query.ts';
import { DATABASE_ROOT, documentPathOf, isDocumentPath, isValidSegment, type DocumentStore, type StoredDoc } from './store.ts';
import {
  checkFields,
  checkValue,
  compareValues,
  deleteField,
  getField,
  normaliseTimestamp,
  normaliseValue,
  nowTimestamp,
  parseFieldPath,
  setField,
  valuesEqual,
  type Fields,
  type Value,
} from './values.ts';

const API_PREFIX = '/v1/projects/';

function badRequest(message: string): HttpError {
  return googleError(400, 'INVALID_ARGUMENT', message);
}

function denied(): HttpError {
  return googleError(403, 'PERMISSION_DENIED', 'Missing or insufficient permissions.');
}

function fieldPath(text: string): string[] {
  try {
    return parseFieldPath(text);
  } catch (error) {
    throw badRequest((error as Error).message);
  }
}

/** Cloud Firestore's REST API as the lite SDK speaks it: batchGet, runQuery, commit and friends. */
export class FirestoreRest {
  constructor(private readonly store: DocumentStore) {}

  /** Answers `/v1/projects/...` requests; null when the path is not one of them. */
  async handle(req: IncomingMessage, pathname: string, auth: AuthContext | null): Promise<unknown | null> {
    if (!pathname.startsWith(API_PREFIX)) return null;
    let decoded: string;
    try {
      decoded = decodeURIComponent(pathname.slice(1));
    } catch {
      throw badRequest('The document path is not valid percent-encoding');
    }
    const rootIndex = decoded.indexOf('/documents');
    const projectPart = rootIndex < 0 ? decoded : decoded.slice(0, rootIndex);
    const match = /^v1\/projects\/([^/]+)\/databases\/([^/]+)$/.exec(projectPart);
    if (!match) return null;
    if (match[1] !== 'demo-tavrel' || match[2] !== '(default)') {
      throw googleError(404, 'NOT_FOUND', `The database ${match[1]}/${match[2]} does not exist in the local cloud`);
    }
    let rest = decoded.slice(rootIndex + '/documents'.length);
    let method = '';
    const colon = rest.lastIndexOf(':');
    if (colon >= 0 && !rest.slice(colon).includes('/')) {
      method = rest.slice(colon + 1);
      rest = rest.slice(0, colon);
    }
    const parent = rest.replace(/^\//, '');
    if (req.method === 'GET' && method === '') return this.getDocument(parent, auth);
    if (req.method !== 'POST') throw googleError(405, 'UNIMPLEMENTED', `${req.method} is not offered here`);
    const body = await readJsonBody(req);
    switch (method) {
      case 'batchGet':
        return this.batchGet(body, auth);
      case 'runQuery':
        return this.runQuery(parent, body, auth);
      case 'runAggregationQuery':
        return this.runAggregationQuery(parent, body, auth);
      case 'commit':
        return this.commit(body, auth);
      case 'beginTransaction':
        // Transactions are accepted but not isolated: writes are applied in commit order.
        return { transaction: randomBytes(16).toString('base64') };
      case 'rollback':
        return {};
    }
    throw googleError(501, 'UNIMPLEMENTED', `The method ${method || '(none)'} is not offered by the local cloud`);
  }

  private toDocument(docPath: string, doc: StoredDoc) {
    return { name: `${DATABASE_ROOT}/${docPath}`, fields: doc.fields, createTime: doc.createTime, updateTime: doc.updateTime };
  }

  private getDocument(docPath: string, auth: AuthContext | null) {
    if (!isDocumentPath(docPath)) throw badRequest(`Not a document path: ${docPath}`);
    if (!canReadDocument(docPath.split('/'), auth)) throw denied();
    const doc = this.store.get(docPath);
    if (!doc) throw googleError(404, 'NOT_FOUND', `Document not found: ${DATABASE_ROOT}/${docPath}`);
    return this.toDocument(docPath, doc);
  }

  private batchGet(body: any, auth: AuthContext | null) {
    const names: unknown[] = Array.isArray(body.documents) ? body.documents : [];
    const paths = names.map((name) => {
      const docPath = documentPathOf(name);
      if (!docPath) throw badRequest(`Not a document of this database: ${String(name)}`);
      if (!canReadDocument(docPath.split('/'), auth)) throw denied();
      return docPath;
    });
    const readTime = nowTimestamp();
    return paths.map((docPath) => {
      const doc = this.store.get(docPath);
      return doc ? { found: this.toDocument(docPath, doc), readTime } : { missing: `${DATABASE_ROOT}/${docPath}`, readTime };
    });
  }

  /** The documents of the query's collection, after the read rule of that collection is checked. */
  private collectionDocs(parent: string, query: any, auth: AuthContext | null): QueryDoc[] {
    if (!query || typeof query !== 'object') throw badRequest('structuredQuery is required');
    const from = query.from;
    if (!Array.isArray(from) || from.length !== 1 || typeof from[0]?.collectionId !== 'string') {
      throw badRequest('A query reads exactly one collection');
    }
    if (from[0].allDescendants) {
      throw googleError(501, 'UNIMPLEMENTED', 'Collection group queries are not offered by the local cloud');
    }
    if (parent !== '' && !isDocumentPath(parent)) throw badRequest(`Not a document path: ${parent}`);
    if (!isValidSegment(from[0].collectionId)) throw badRequest('Invalid collection id');
    const collection = parent ? `${parent}/${from[0].collectionId}` : from[0].collectionId;
    if (!canReadDocument([...collection.split('/'), '*'], auth)) throw denied();
    return this.store.collection(collection).map(([docPath, doc]) => ({ name: `${DATABASE_ROOT}/${docPath}`, fields: doc.fields }));
  }

  private runQuery(parent: string, body: any, auth: AuthContext | null) {
    const results = runStructuredQuery(this.collectionDocs(parent, body.structuredQuery, auth), body.structuredQuery);
    const readTime = nowTimestamp();
    if (results.length === 0) return [{ readTime }];
    return results.map((result) => {
      const doc = this.store.get(result.name.slice(DATABASE_ROOT.length + 1))!;
      return { document: { ...this.toDocument(result.name.slice(DATABASE_ROOT.length + 1), doc), fields: result.fields }, readTime };
    });
  }

  private runAggregationQuery(parent: string, body: any, auth: AuthContext | null) {
    const aggregation = body.structuredAggregationQuery ?? {};
    const results = runStructuredQuery(this.collectionDocs(parent, aggregation.structuredQuery, auth), aggregation.structuredQuery);
    const aggregateFields: Record<string, Value> = {};
    for (const spec of aggregation.aggregations ?? []) {
      const alias = spec.alias ?? `field_${Object.keys(aggregateFields).length + 1}`;
      if (spec.count) {
        const upTo = spec.count.upTo === undefined ? Infinity : Number(spec.count.upTo?.value ?? spec.count.upTo);
        aggregateFields[alias] = { integerValue: String(Math.min(results.length, upTo)) };
      } else if (spec.sum || spec.avg) {
        const path = fieldPath((spec.sum ?? spec.avg).field?.fieldPath);
        const numbers = results
          .map((doc) => getField(doc.fields, path))
          .filter((v): v is Value => v !== undefined && ('integerValue' in v || 'doubleValue' in v))
          .map((v) => Number(v.integerValue ?? v.doubleValue));
        const sum = numbers.reduce((a, b) => a + b, 0);
        if (spec.sum) aggregateFields[alias] = Number.isInteger(sum) ? { integerValue: String(sum) } : { doubleValue: sum };
        else aggregateFields[alias] = numbers.length ? { doubleValue: sum / numbers.length } : { nullValue: null };
      } else {
        throw badRequest('Unknown aggregation');
      }
    }
    return [{ result: { aggregateFields }, readTime: nowTimestamp() }];
  }

  /** Applies all writes or none. Preconditions and rules are checked for every write first. */
  private commit(body: any, auth: AuthContext | null) {
    const writes: any[] = Array.isArray(body.writes) ? body.writes : [];
    const working = new Map<string, StoredDoc | null>();
    const current = (docPath: string) => (working.has(docPath) ? working.get(docPath) ?? undefined : this.store.get(docPath));
    const commitTime = nowTimestamp();
    const writeResults = writes.map((write) => {
      const name = write.update?.name ?? write.delete ?? write.transform?.document;
      const docPath = documentPathOf(name);
      if (!docPath) throw badRequest(`Not a document of this database: ${String(name)}`);
      if (!canWriteDocument(docPath.split('/'), auth)) throw denied();
      const existing = current(docPath);
      checkPrecondition(write.currentDocument, existing, name);
      if (write.delete !== undefined) {
        working.set(docPath, null);
        return { updateTime: commitTime };
      }
      let fields: Fields = existing ? structuredClone(existing.fields) : {};
      if (write.update) {
        try {
          checkFields(write.update.fields ?? {}, 'fields');
        } catch (error) {
          throw badRequest((error as Error).message);
        }
        if (write.updateMask) {
          for (const text of write.updateMask.fieldPaths ?? []) {
            const path = fieldPath(text);
            const value = getField(write.update.fields ?? {}, path);
            if (value === undefined) deleteField(fields, path);
            else setField(fields, path, normaliseValue(value));
          }
        } else {
          fields = normaliseValue({ mapValue: { fields: write.update.fields ?? {} } }).mapValue.fields;
        }
      }
      const transforms: any[] = write.updateTransforms ?? write.transform?.fieldTransforms ?? [];
      const transformResults = transforms.map((t) => applyTransform(fields, t, commitTime));
      working.set(docPath, { fields, createTime: existing?.createTime ?? commitTime, updateTime: commitTime });
      return transforms.length ? { updateTime: commitTime, transformResults } : { updateTime: commitTime };
    });
    this.store.apply(working);
    return { writeResults, commitTime };
  }
}

function checkPrecondition(precondition: any, existing: StoredDoc | undefined, name: string): void {
  if (!precondition) return;
  if (precondition.exists === true && !existing) throw googleError(404, 'NOT_FOUND', `No document to update: ${name}`);
  if (precondition.exists === false && existing) throw googleError(409, 'ALREADY_EXISTS', `Document already exists: ${name}`);
  if (precondition.updateTime !== undefined) {
    let wanted: string;
    try {
      wanted = normaliseTimestamp(precondition.updateTime);
    } catch {
      throw badRequest('Invalid updateTime precondition');
    }
    if (!existing || normaliseTimestamp(existing.updateTime) !== wanted) {
      throw googleError(400, 'FAILED_PRECONDITION', `The document ${name} was changed since it was read`);
    }
  }
}

function isNumber(v: Value | undefined): v is Value {
  return v !== undefined && ('integerValue' in v || 'doubleValue' in v);
}

function applyTransform(fields: Fields, transform: any, commitTime: string): Value {
  const path = fieldPath(transform.fieldPath);
  const existing = getField(fields, path);
  const operand: Value | undefined =
    transform.increment ?? transform.maximum ?? transform.minimum ?? transform.appendMissingElements ?? transform.removeAllFromArray;
  if (operand !== undefined) {
    try {
      checkValue('values' in operand ? { arrayValue: operand } : operand, transform.fieldPath);
    } catch (error) {
      throw badRequest((error as Error).message);
    }
  }
  let result: Value;
  if (transform.setToServerValue !== undefined) {
    if (transform.setToServerValue !== 'REQUEST_TIME') throw badRequest('Unknown server value');
    result = { timestampValue: commitTime };
  } else if (transform.increment) {
    const add = transform.increment as Value;
    if (!isNumber(existing)) result = add;
    else if ('integerValue' in existing && 'integerValue' in add) {
      result = { integerValue: String(BigInt(existing.integerValue) + BigInt(add.integerValue)) };
    } else {
      result = { doubleValue: Number(existing.integerValue ?? existing.doubleValue) + Number(add.integerValue ?? add.doubleValue) };
    }
  } else if (transform.maximum || transform.minimum) {
    const bound = (transform.maximum ?? transform.minimum) as Value;
    const sign = transform.maximum ? 1 : -1;
    result = isNumber(existing) && sign * compareValues(existing, bound) >= 0 ? existing : bound;
  } else if (transform.appendMissingElements || transform.removeAllFromArray) {
    const values: Value[] = existing && 'arrayValue' in existing ? [...(existing.arrayValue.values ?? [])] : [];
    const elements: Value[] = (transform.appendMissingElements ?? transform.removeAllFromArray).values ?? [];
    let next: Value[];
    if (transform.appendMissingElements) {
      next = values;
      for (const element of elements) if (!next.some((v) => valuesEqual(v, element))) next.push(normaliseValue(element));
    } else {
      next = values.filter((v) => !elements.some((e) => valuesEqual(v, e)));
    }
    setField(fields, path, { arrayValue: { values: next } });
    return { nullValue: null };
  } else {
    throw badRequest('Unknown field transform');
  }
  setField(fields, path, normaliseValue(result));
  return result;
}

