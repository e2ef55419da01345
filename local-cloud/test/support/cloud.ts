import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deleteApp, initializeApp, setLogLevel, type FirebaseApp } from 'firebase/app';
import { connectAuthEmulator, getAuth, signOut, type Auth } from 'firebase/auth';
import { connectDatabaseEmulator, forceWebSockets, getDatabase, type Database } from 'firebase/database';
import { connectFirestoreEmulator, getFirestore, type Firestore } from 'firebase/firestore/lite';
import { connectFunctionsEmulator, getFunctions, type Functions } from 'firebase/functions';

// Refused operations are expected in these tests; the SDK would log each one.
setLogLevel('silent');

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** A local cloud running as its own process, the way `npm start` runs it. */
export interface TestCloud {
  port: number;
  url: string;
  dataDir: string;
  adminToken: string;
  output: () => string;
  /** Sends `signal` (SIGTERM unless told) and resolves with how the process ended. */
  stop(signal?: NodeJS.Signals): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
}

export function makeDataDir(): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'local-cloud-test-'));
}

/** Starts `src/main.ts` on a free port and waits for its ready line. */
export async function startTestCloud(
  options: { dataDir?: string; args?: string[]; env?: Record<string, string>; nodeArgs?: string[] } = {},
): Promise<TestCloud> {
  const dataDir = options.dataDir ?? makeDataDir();
  const nodeArgs = ['--import', 'tsx', ...(options.nodeArgs ?? [])];
  const child: ChildProcess = spawn(process.execPath, [...nodeArgs, 'src/main.ts', ...(options.args ?? [])], {
    cwd: packageDir,
    env: { ...process.env, TVR_CLOUD_PORT: '0', TVR_CLOUD_DATA: dataDir, ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout!.on('data', (d) => (output += d));
  child.stderr!.on('data', (d) => (output += d));
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`local cloud did not start:\n${output}`)), 20000);
    const check = () => {
      const match = /local-cloud ready on http:\/\/127\.0\.0\.1:(\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout!.on('data', check);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`local cloud exited with ${code}:\n${output}`));
    });
  });
  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    child.once('exit', (code, signal) => resolve({ code, signal })),
  );
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    dataDir,
    adminToken: fs.readFileSync(path.join(dataDir, 'admin-token'), 'utf8').trim(),
    output: () => output,
    async stop(signal: NodeJS.Signals = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
  };
}

/** Calls the admin API the way the instructor tools do. */
export async function admin(cloud: TestCloud, route: string, body?: unknown): Promise<any> {
  const response = await fetch(`${cloud.url}${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { Authorization: `Bearer ${cloud.adminToken}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`admin ${route}: ${response.status} ${JSON.stringify(json)}`);
  return json;
}

export async function customTokenFor(cloud: TestCloud, who: { email?: string; uid?: string }): Promise<string> {
  return (await admin(cloud, '/admin/custom-token', who)).token;
}

/** One page's worth of SDK clients, connected to the local cloud as the page connects them. */
export interface Client {
  app: FirebaseApp;
  auth: Auth;
  firestore: Firestore;
  db: Database;
  functions: Functions;
  close(): Promise<void>;
}

let appCount = 0;

export function connectClient(cloud: TestCloud): Client {
  const app = initializeApp(
    {
      projectId: 'demo-tavrel',
      apiKey: 'demo-api-key',
      databaseURL: `http://127.0.0.1:${cloud.port}?ns=demo-tavrel-default-rtdb`,
    },
    `client-${++appCount}`,
  );
  const auth = getAuth(app);
  connectAuthEmulator(auth, cloud.url, { disableWarnings: true });
  const firestore = getFirestore(app);
  connectFirestoreEmulator(firestore, '127.0.0.1', cloud.port);
  forceWebSockets();
  const db = getDatabase(app);
  connectDatabaseEmulator(db, '127.0.0.1', cloud.port);
  const functions = getFunctions(app);
  connectFunctionsEmulator(functions, '127.0.0.1', cloud.port);
  return {
    app,
    auth,
    firestore,
    db,
    functions,
    async close() {
      // Signing out stops the SDK's proactive token refresh timer, which deleteApp leaves running.
      await signOut(auth).catch(() => {});
      await deleteApp(app);
    },
  };
}

/** The latest sign-in link mailed to an address. */
export async function latestLink(cloud: TestCloud, email: string): Promise<string> {
  const mail: Array<{ email: string; link: string; sentAt: string }> = await (await fetch(`${cloud.url}/mailbox.json`)).json();
  const item = mail.filter((m) => m.email === email).pop();
  if (!item) throw new Error(`no mail to ${email}`);
  return item.link;
}

/** Follows one redirect by hand and returns where it leads. */
export async function redirectTarget(url: string): Promise<string> {
  const response = await fetch(url, { redirect: 'manual' });
  const location = response.headers.get('location');
  if (response.status !== 302 || !location) throw new Error(`${url} answered ${response.status}, not a redirect`);
  return location;
}

/** A port that was free a moment ago, for a server that must come back on the same address. */
export async function freePort(): Promise<number> {
  const net = await import('node:net');
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as import('node:net').AddressInfo;
      server.close(() => resolve(port));
    });
  });
}
