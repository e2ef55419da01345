// Browser tests that bring their own local cloud (with course material and
// session nodes made for them: the lobby, the classroom; the offline start's,
// which stops and restarts it) on the page's built-in port, so they run on
// their own, one file at a time, after the shared browser suite has released it.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/browser/*.spec.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 120000,
  },
});
