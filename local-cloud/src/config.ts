import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { delayFromEnv } from './latency.ts';

/** Fixed identity of the local project; the page's web config names the same values. */
export const PROJECT_ID = 'demo-tavrel';
export const API_KEY = 'demo-api-key';
export const DATABASE_NAMESPACE = `${PROJECT_ID}-default-rtdb`;

/** ID tokens live an hour: shorter lifetimes make the SDK refresh in a tight loop. */
export const ID_TOKEN_LIFETIME_S = 3600;
/** How long a mailed sign-in code may be used. */
export const OOB_CODE_LIFETIME_MS = 6 * 3600 * 1000;

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export interface CloudSettings {
  /** 0 picks a free port (tests); the ready line reports the real one. */
  port: number;
  dataDir: string;
  /** Where the relay forwards a link requested from a plain browser. */
  pageUrl: string;
  /** Origins allowed beyond loopback http(s) and the desktop app's own. */
  extraOrigins: string[];
  /** Every answer is held this long (`TVR_CLOUD_DELAY_MS`, src/latency.ts); 0 or absent for none. */
  delayMs?: number;
  /**
   * A loopback port that relays to this server (`TVR_CLOUD_RELAY_PORT`): the
   * tests' fault relay. Its host names are served as this server's own.
   */
  relayPort?: number;
}

export function settingsFromEnv(env: NodeJS.ProcessEnv = process.env): CloudSettings {
  const port = env.TVR_CLOUD_PORT === undefined || env.TVR_CLOUD_PORT === '' ? 9500 : Number(env.TVR_CLOUD_PORT);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`TVR_CLOUD_PORT must be a port number, got "${env.TVR_CLOUD_PORT}"`);
  }
  return {
    port,
    dataDir: path.resolve(env.TVR_CLOUD_DATA || path.join(packageDir, '.data')),
    pageUrl: env.TVR_PAGE_URL || 'http://127.0.0.1:4173',
    extraOrigins: (env.TVR_CLOUD_ORIGINS || '')
      .split(',')
      .map((s) => s.trim())
      .filter(Boolean),
    delayMs: delayFromEnv(env.TVR_CLOUD_DELAY_MS),
    relayPort: relayPortFromEnv(env.TVR_CLOUD_RELAY_PORT),
  };
}

function relayPortFromEnv(text: string | undefined): number | undefined {
  if (text === undefined || text === '') return undefined;
  const port = Number(text);
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    throw new Error(`TVR_CLOUD_RELAY_PORT must be a port number, got "${text}"`);
  }
  return port;
}

/** The web config the page uses against a local cloud on `port`. */
export function webConfig(port: number) {
  return {
    projectId: PROJECT_ID,
    apiKey: API_KEY,
    databaseURL: `http://127.0.0.1:${port}?ns=${DATABASE_NAMESPACE}`,
    relayPageUrl: `http://127.0.0.1:${port}/auth-relay`,
  };
}

/** The admin token file in the data folder (owner-only); the instructor tools read it. */
export const ADMIN_TOKEN_FILE = 'admin-token';
