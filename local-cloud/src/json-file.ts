import fs from 'node:fs';
import path from 'node:path';

/**
 * One JSON document kept in memory and written back to disk shortly after each
 * change (atomically, through a temporary file), so a restart finds it again.
 */
export class JsonFile<T> {
  data: T;
  private timer: NodeJS.Timeout | null = null;

  constructor(
    private readonly file: string,
    initial: () => T,
  ) {
    this.data = fs.existsSync(file) ? (JSON.parse(fs.readFileSync(file, 'utf8')) as T) : initial();
  }

  /** Marks the data changed; it reaches disk within a few milliseconds. */
  changed(): void {
    if (this.timer) return;
    this.timer = setTimeout(() => this.flush(), 20);
  }

  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const tmp = `${this.file}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify(this.data), { mode: 0o600 });
    fs.renameSync(tmp, this.file);
  }

  replace(data: T): void {
    this.data = data;
    this.changed();
  }
}

export function ensurePrivateDir(dir: string): void {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
}

/** A random secret kept in the data folder, readable by its owner only. */
export function readOrCreateSecret(dir: string, name: string, make: () => string): string {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) {
    fs.writeFileSync(file, make(), { mode: 0o600, flag: 'wx' });
  }
  fs.chmodSync(file, 0o600);
  return fs.readFileSync(file, 'utf8').trim();
}
