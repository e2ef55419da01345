// A local cloud started with chosen data instead of the demo set, for tests
// and benchmarks that need particular course material or session nodes
// (malformed documents, stale sessions, many courses). The data is written
// into the cloud's data folder before it starts; it seeds the demo set only
// when that folder holds no course at all.
import type { ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { PAGE_ORIGIN, startProcess, stopProcess } from './services';

const localCloudDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../local-cloud');

export interface FixtureData {
  /** Firestore documents by path ("courses/c1/lessons/l1"), as plain data. */
  documents: Record<string, Record<string, unknown>>;
  /** The Realtime Database root, as plain JSON. */
  database?: unknown;
}

export interface FixtureCloud {
  port: number;
  origin: string;
  /** The cloud's data folder (the instructor command reads its admin token there). */
  dataDir: string;
  /** Calls the cloud's admin API (instructor desk, custom tokens). */
  admin<T = any>(route: string, body?: unknown): Promise<T>;
  /** A custom sign-in token for the account of `email`. */
  customToken(email: string): Promise<string>;
  /** Stops the cloud, replaces its Realtime Database root, and starts it again on the same port. */
  restartWithDatabase(database: unknown): Promise<void>;
  /** Stops serving (the service is unreachable) and keeps its data. */
  stopServing(): Promise<void>;
  /** Starts again on the same port with the same data, accounts included. */
  serveAgain(): Promise<void>;
  stop(): Promise<void>;
}

// Firestore's REST value form, the form the cloud keeps its documents in.
function toValue(value: unknown): Record<string, unknown> {
  if (value === null || value === undefined) return { nullValue: null };
  if (typeof value === 'boolean') return { booleanValue: value };
  if (typeof value === 'number') return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
  if (typeof value === 'string') return { stringValue: value };
  if (Array.isArray(value)) return { arrayValue: { values: value.map(toValue) } };
  return { mapValue: { fields: toFields(value as Record<string, unknown>) } };
}

function toFields(object: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(object).map(([key, value]) => [key, toValue(value)]));
}

function writeData(dataDir: string, data: FixtureData): void {
  const time = new Date().toISOString().replace('Z', '000000Z');
  const documents = Object.fromEntries(
    Object.entries(data.documents).map(([docPath, fields]) => [
      docPath,
      { fields: toFields(fields), createTime: time, updateTime: time },
    ]),
  );
  writeFileSync(path.join(dataDir, 'firestore.json'), JSON.stringify(documents), { mode: 0o600 });
  writeDatabase(dataDir, data.database ?? null);
}

function writeDatabase(dataDir: string, root: unknown): void {
  writeFileSync(path.join(dataDir, 'rtdb.json'), JSON.stringify({ root }), { mode: 0o600 });
}

// The preview server's pages may call it (the cloud's default page address).
async function launch(port: number, dataDir: string, relayPort?: number): Promise<{ child: ChildProcess; port: number }> {
  const { child, match } = await startProcess('npm', ['--prefix', localCloudDir, 'start'], {
    env: { TVR_CLOUD_PORT: String(port), TVR_CLOUD_DATA: dataDir, TVR_PAGE_URL: PAGE_ORIGIN, TVR_CLOUD_RELAY_PORT: relayPort ? String(relayPort) : '' },
    ready: /local-cloud ready on http:\/\/127\.0\.0\.1:(\d+)/,
    name: 'local-cloud',
  });
  return { child, port: Number(match[1]) };
}

/**
 * Starts a local cloud holding `data`; port 0 picks a free one. `relayPort`
 * names a relay (the fault proxy) whose address it answers as its own.
 */
export async function startFixtureCloud(data: FixtureData, requestedPort = 0, relayPort?: number): Promise<FixtureCloud> {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'tvr-fixture-cloud-'));
  writeData(dataDir, data);
  let launched: Awaited<ReturnType<typeof launch>>;
  try {
    launched = await launch(requestedPort, dataDir, relayPort);
  } catch (error) {
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }
  let { child } = launched;
  const { port } = launched;
  const origin = `http://127.0.0.1:${port}`;
  const adminToken = readFileSync(path.join(dataDir, 'admin-token'), 'utf8').trim();

  const admin = async (route: string, body?: unknown) => {
    const response = await fetch(`${origin}${route}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { Authorization: `Bearer ${adminToken}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`admin ${route} failed: ${JSON.stringify(answer)}`);
    return answer;
  };

  return {
    port,
    origin,
    dataDir,
    admin,
    customToken: async (email) => (await admin('/admin/custom-token', { email })).token,
    async restartWithDatabase(database) {
      await stopProcess(child);
      writeDatabase(dataDir, database);
      ({ child } = await launch(port, dataDir, relayPort));
    },
    stopServing: () => stopProcess(child),
    async serveAgain() {
      ({ child } = await launch(port, dataDir, relayPort));
    },
    async stop() {
      await stopProcess(child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
