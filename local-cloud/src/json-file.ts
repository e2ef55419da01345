import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

/** How long a failed background write waits before it tries again. */
const RETRY_MS = 2000;

/**
 * One JSON document kept in memory and written back to disk shortly after each
 * change (atomically, through a temporary file), so a restart finds it again.
 */
export class JsonFile<T> {
  data: T;
  private timer: NodeJS.Timeout | null = null;
  private failing = false;

  constructor(
    private readonly file: string,
    initial: () => T,
  ) {
    this.data = fs.existsSync(file) ? (JSON.parse(fs.readFileSync(file, 'utf8')) as T) : initial();
  }

  /** Marks the data changed; it reaches disk within a few milliseconds. */
  changed(): void {
    if (this.timer) return;
    this.timer = setTimeout(() => this.flushInBackground(), 20);
  }

  /** Writes the data now; throws when it cannot be written. */
  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    writeFileAtomically(this.file, JSON.stringify(this.data));
    if (this.failing) console.error(`local-cloud: ${this.file} is written again`);
    this.failing = false;
  }

  replace(data: T): void {
    this.data = data;
    this.changed();
  }

  // A write that fails in the background is reported once and tried again;
  // the data stays in memory meanwhile.
  private flushInBackground(): void {
    try {
      this.flush();
    } catch (error) {
      if (!this.failing) console.error(`local-cloud: could not write ${this.file}: ${(error as Error).message}; trying again`);
      this.failing = true;
      this.timer = setTimeout(() => this.flushInBackground(), RETRY_MS);
    }
  }
}

/**
 * Replaces `file` with `text` so that a crash at any moment leaves either the
 * old or the new content: write a temporary file, fsync it, rename it over the
 * old one, fsync the folder.
 */
export function writeFileAtomically(file: string, text: string): void {
  const tmp = `${file}.${process.pid}.${randomBytes(4).toString('hex')}.tmp`;
  try {
    const fd = fs.openSync(tmp, 'wx', 0o600);
    try {
      fs.writeFileSync(fd, text);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(tmp, file);
  } catch (error) {
    fs.rmSync(tmp, { force: true });
    throw error;
  }
  syncFolder(path.dirname(file));
}

function syncFolder(dir: string): void {
  const fd = fs.openSync(dir, 'r');
  try {
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

export function ensurePrivateDir(dir: string): void {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
}

/** Secrets shorter than this are refused: an empty or cut-off file would open or weaken everything. */
export const MIN_SECRET_BYTES = 32;

/**
 * A random secret kept in the data folder, readable by its owner only. A new
 * one appears complete or not at all; an existing one that is too short stops
 * the start rather than being trusted.
 */
export function readOrCreateSecret(dir: string, name: string, make: () => string): string {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) writeFileAtomically(file, make());
  fs.chmodSync(file, 0o600);
  const secret = fs.readFileSync(file, 'utf8').trim();
  if (Buffer.byteLength(secret) < MIN_SECRET_BYTES) {
    throw new Error(
      `${file} holds ${Buffer.byteLength(secret)} bytes, less than the ${MIN_SECRET_BYTES} a secret needs; ` +
        'delete the file and start again to make a new one',
    );
  }
  return secret;
}
