// @vitest-environment node
// The two kinds of build: the local one pointing at the loopback cloud, and a
// production one that takes the deployment's settings or refuses to build.
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { afterAll, describe, expect, it } from 'vitest';
import { PRODUCTION_VARIABLES } from '../../build-config';

const run = promisify(execFile);
const pageDir = path.resolve(__dirname, '../..');
const outRoot = mkdtempSync(path.join(os.tmpdir(), 'tvr-page-build-'));
afterAll(() => rmSync(outRoot, { recursive: true, force: true }));

const productionSettings: Record<string, string> = {
  VITE_FIREBASE_API_KEY: 'AIzaExampleKey',
  VITE_FIREBASE_AUTH_DOMAIN: 'tavrel-example.firebaseapp.com',
  VITE_FIREBASE_DATABASE_URL: 'https://tavrel-example-default-rtdb.firebaseio.com',
  VITE_FIREBASE_PROJECT_ID: 'tavrel-example',
  VITE_FIREBASE_STORAGE_BUCKET: 'tavrel-example.appspot.com',
  VITE_FIREBASE_MESSAGING_SENDER_ID: '123456789',
  VITE_FIREBASE_APP_ID: '1:123456789:web:abcdef',
  VITE_RELAY_PAGE_URL: 'https://tavrel.example/auth-relay',
};

function build(mode: string, outDir: string, env: Record<string, string> = {}) {
  const cleanEnv = Object.fromEntries(Object.entries(process.env).filter(([key]) => !key.startsWith('VITE_')));
  return run('node', ['node_modules/vite/bin/vite.js', 'build', '--mode', mode, '--outDir', outDir, '--logLevel', 'error'], {
    cwd: pageDir,
    env: { ...cleanEnv, ...env },
  });
}

function assetsText(outDir: string): string {
  const dir = path.join(outDir, 'assets');
  return readdirSync(dir)
    .map((name) => readFileSync(path.join(dir, name), 'utf8'))
    .join('\n');
}

/** The chunks `chunk` loads before it runs: itself and its static imports, all the way down. */
function staticClosure(outDir: string, chunk: string): string[] {
  const dir = path.join(outDir, 'assets');
  const seen = new Set<string>();
  const visit = (name: string) => {
    if (seen.has(name)) return;
    seen.add(name);
    for (const [, imported] of readFileSync(path.join(dir, name), 'utf8').matchAll(/(?:from|import)\s*"\.\/([^"]+\.js)"/g)) visit(imported);
  };
  visit(chunk);
  return [...seen];
}

// A build takes 15-40 s on a shared two-core machine.
describe('builds', { timeout: 120_000 }, () => {
  it('the local build points at the loopback cloud and says so in tvr-build.json', async () => {
    const outDir = path.join(outRoot, 'local');
    await build('loopback', outDir);
    expect(JSON.parse(readFileSync(path.join(outDir, 'tvr-build.json'), 'utf8'))).toEqual({
      mode: 'local',
      cloudOrigin: 'http://127.0.0.1:9500',
      backendOrigins: ['http://127.0.0.1:9500'],
    });
    expect(assetsText(outDir)).toContain('http://127.0.0.1:9500/auth-relay');

    // Neither the start nor the course list's view waits for the Firestore
    // SDK (the launch reads the list itself); the reader loads it on first use.
    const chunks = readdirSync(path.join(outDir, 'assets')).filter((name) => name.endsWith('.js'));
    const sdkChunks = chunks.filter((name) => readFileSync(path.join(outDir, 'assets', name), 'utf8').includes('"firestore/lite"'));
    expect(sdkChunks).toHaveLength(1);
    const lobby = chunks.find((name) => name.startsWith('Lobby-'));
    const entry = readFileSync(path.join(outDir, 'index.html'), 'utf8').match(/src="\/assets\/([^"]+\.js)"/)?.[1];
    for (const start of [lobby, entry]) {
      expect(start).toBeDefined();
      expect(staticClosure(outDir, start!)).not.toContain(sdkChunks[0]);
    }
  });

  it('a production build without every setting is refused, naming what is missing', async () => {
    const partial = { ...productionSettings };
    delete partial.VITE_FIREBASE_APP_ID;
    delete partial.VITE_RELAY_PAGE_URL;
    const failure = await build('production', path.join(outRoot, 'refused'), partial).then(
      () => null,
      (error: { stderr: string }) => error,
    );
    expect(failure?.stderr).toMatch(/Production build refused: missing VITE_FIREBASE_APP_ID, VITE_RELAY_PAGE_URL/);
    expect(Object.values(PRODUCTION_VARIABLES)).toEqual(Object.keys(productionSettings));
  });

  it('a production build carries the deployment settings and nothing of the local cloud', async () => {
    const outDir = path.join(outRoot, 'production');
    await build('production', outDir, productionSettings);
    // The hosts the window may spare CORS preflights: the service's own, exactly.
    expect(JSON.parse(readFileSync(path.join(outDir, 'tvr-build.json'), 'utf8'))).toEqual({
      mode: 'production',
      backendOrigins: [
        'https://identitytoolkit.googleapis.com',
        'https://securetoken.googleapis.com',
        'https://firestore.googleapis.com',
        'https://us-central1-tavrel-example.cloudfunctions.net',
      ],
    });
    const text = assetsText(outDir);
    expect(text).toContain('https://tavrel.example/auth-relay');
    expect(text).toContain('tavrel-example-default-rtdb.firebaseio.com');
    expect(text).not.toContain('127.0.0.1:9500');
    expect(text).toContain('https://www.youtube.com'); // the public video service's player, not the stand-in
    expect(text).not.toContain('demo-api-key');
    // The test workbench is left out of a production build.
    expect(text).not.toContain('__workbench');
  });
});
