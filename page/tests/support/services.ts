// Starts and stops what the tests talk to: the local cloud on the loopback
// port baked into the local build, and the preview server of the built page.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const CLOUD_PORT = 9500;
export const CLOUD_ORIGIN = `http://127.0.0.1:${CLOUD_PORT}`;
/** The local build's video player pages come from the local cloud's stand-in. */
export const VIDEO_EMBED_ORIGIN = CLOUD_ORIGIN;
export const PREVIEW_PORT = 4173;
export const PAGE_ORIGIN = `http://127.0.0.1:${PREVIEW_PORT}`;

const pageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export interface Service {
  stop(): Promise<void>;
}

async function assertPortFree(port: number, what: string): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', (error: NodeJS.ErrnoException) =>
      reject(
        new Error(
          error.code === 'EADDRINUSE'
            ? `Port ${port} on 127.0.0.1 is taken, but the tests need it for ${what}. Stop whatever listens there and run again.`
            : `Cannot probe port ${port}: ${error.message}`,
        ),
      ),
    );
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve()));
  });
}

/** Spawns a command in its own process group and waits for output matching `ready`. */
export function startProcess(
  command: string,
  args: string[],
  options: { env?: NodeJS.ProcessEnv; ready: RegExp; name: string; timeoutMs?: number },
): Promise<{ child: ChildProcess; match: RegExpExecArray }> {
  const child = spawn(command, args, {
    cwd: pageDir,
    env: { ...process.env, ...options.env },
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      stopProcess(child);
      reject(new Error(`${options.name} did not become ready in time. Output:\n${output}`));
    }, options.timeoutMs ?? 60000);
    const onData = (chunk: Buffer) => {
      // Colour codes (tools turn them on when CI is set) would split the ready line.
      output += chunk.toString().replace(/\x1b\[[0-9;]*m/g, '');
      const match = options.ready.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ child, match });
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${options.name} exited (code ${code}) before it was ready. Output:\n${output}`));
    });
  });
}

/** Ends a started process's whole group: SIGTERM, then SIGKILL after 5 s. */
export function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        // already gone
      }
    }, 5000);
    child.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    try {
      process.kill(-child.pid!, 'SIGTERM');
    } catch {
      clearTimeout(force);
      resolve();
    }
  });
}

/**
 * The local cloud on port 9500 with fresh demo data in a temporary folder. Pages
 * from the preview server may call it; a test page served from another origin
 * names it in `origins`.
 */
export async function startLocalCloud(origins: string[] = []): Promise<Service> {
  await assertPortFree(CLOUD_PORT, 'the local cloud (the local build of the page has that address built in)');
  const dataDir = mkdtempSync(path.join(os.tmpdir(), 'tvr-page-cloud-'));
  const { child } = await startProcess('npm', ['--prefix', '../local-cloud', 'start', '--', '--reset'], {
    env: { TVR_CLOUD_PORT: String(CLOUD_PORT), TVR_CLOUD_DATA: dataDir, TVR_PAGE_URL: PAGE_ORIGIN, TVR_CLOUD_ORIGINS: origins.join(',') },
    ready: /local-cloud ready on http:\/\/127\.0\.0\.1:\d+/,
    name: 'local-cloud',
  });
  return {
    async stop() {
      await stopProcess(child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The built page (dist/) served by the preview server on port 4173. */
export async function startPreview(): Promise<Service> {
  await assertPortFree(PREVIEW_PORT, 'the preview server of the built page');
  const { child } = await startProcess(
    'node',
    ['node_modules/vite/bin/vite.js', 'preview', '--host', '127.0.0.1', '--port', String(PREVIEW_PORT), '--strictPort'],
    { ready: /127\.0\.0\.1:4173/, name: 'vite preview' },
  );
  return { stop: () => stopProcess(child) };
}

export interface MailItem {
  email: string;
  link: string;
  sentAt: string;
}

/** The newest link mailed to `email` once more than `sinceCount` have arrived for it. */
export async function waitForMail(email: string, sinceCount = 0, timeoutMs = 10000): Promise<MailItem> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const response = await fetch(`${CLOUD_ORIGIN}/mailbox.json`);
    const items = ((await response.json()) as MailItem[]).filter((item) => item.email === email);
    if (items.length > sinceCount) return items[items.length - 1];
    if (Date.now() > deadline) throw new Error(`No mail for ${email} arrived within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** How many links have been mailed to `email` so far. */
export async function mailCount(email: string): Promise<number> {
  const response = await fetch(`${CLOUD_ORIGIN}/mailbox.json`);
  return ((await response.json()) as MailItem[]).filter((item) => item.email === email).length;
}
