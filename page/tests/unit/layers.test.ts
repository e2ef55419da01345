// @vitest-environment node
// The page's layers import only downward: shell/ (back end, cells, host,
// clients, sign-in state, theme) → modules/ → components/ → views/ → app/
// (entry, root, routes, preloads). tests/workbench/, which stands in for a
// view under automation, sits beside views/. Packages and style sheets are
// outside the layers.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const LAYERS = ['shell', 'modules', 'components', 'views', 'app'] as const;
const RANK: Record<string, number> = { shell: 0, modules: 1, components: 2, views: 3, 'tests/workbench': 3, app: 4 };

const pageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function layerOf(file: string): string | null {
  return Object.keys(RANK).find((layer) => file === layer || file.startsWith(layer + '/')) ?? null;
}

// Static imports and re-exports (`from '…'`), side-effect imports and dynamic `import('…')`.
const SPECIFIER = /\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(?\s*['"]([^'"]+)['"]/g;

/** Each import of `files` (page-relative path → source text) that reaches a layer above the file's own. */
export function upwardImports(files: Map<string, string>): string[] {
  const found: string[] = [];
  for (const [file, source] of files) {
    const from = layerOf(file);
    if (from === null) continue;
    for (const match of source.matchAll(SPECIFIER)) {
      const specifier = match[1] ?? match[2];
      if (!specifier.startsWith('.')) continue;
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), specifier));
      const to = layerOf(target);
      if (to !== null && RANK[to] > RANK[from]) found.push(`${file}: ${from}/ may not import ${to}/ ('${specifier}')`);
    }
  }
  return found;
}

function sourcesOf(dir: string, files = new Map<string, string>()): Map<string, string> {
  for (const entry of readdirSync(path.join(pageDir, dir), { withFileTypes: true })) {
    const file = path.posix.join(dir, entry.name);
    if (entry.isDirectory()) sourcesOf(file, files);
    else if (/\.tsx?$/.test(entry.name)) files.set(file, readFileSync(path.join(pageDir, file), 'utf8'));
  }
  return files;
}

const tree = () => {
  const files = new Map<string, string>();
  for (const layer of [...LAYERS, 'tests/workbench']) sourcesOf(layer, files);
  return files;
};

describe('page layers', () => {
  it('every file imports only from its own layer and those below it', () => {
    const files = tree();
    expect(files.size).toBeGreaterThan(50);
    expect(upwardImports(files)).toEqual([]);
  });

  it('an upward import injected into the real tree is reported, in every form an import takes', () => {
    const cases: [file: string, source: string, reported: boolean][] = [
      ['shell/injected.ts', "import Lobby from '../views/Lobby';", true],
      ['shell/injected.ts', "const view = () => import('../app/Root');", true],
      ['modules/injected.ts', "export { default } from '../components/MarkdownView';", true],
      ['components/lobby/injected.tsx', "import type { x } from '../../views/Lobby';", true],
      ['views/injected.tsx', "import '../app/views';", true],
      ['components/injected.tsx', "import Workbench from '../tests/workbench/Workbench';", true],
      // Downward, sideways within a layer, packages and style sheets.
      ['app/injected.tsx', "import { auth } from '../shell/backend';\nimport Lobby from '../views/Lobby';", false],
      ['views/injected.tsx', "import CourseCard from '../components/lobby/CourseCard';\nimport '../styles/lobby.css';", false],
      ['components/lobby/injected.tsx', "import { hover } from './hover';\nimport { createSignal } from 'solid-js';", false],
    ];
    for (const [file, source, reported] of cases) {
      const files = tree();
      files.set(file, source);
      const found = upwardImports(files);
      expect(found, `${file}: ${source}`).toHaveLength(reported ? 1 : 0);
      if (reported) expect(found[0]).toMatch(new RegExp(`^${file}: `));
    }
  });
});
