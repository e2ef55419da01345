// Browser tests that bring their own local cloud (with course material and
// session nodes made for them: the lobby, the classroom) on the page's
// built-in port, so they run on their own, after the shared browser suite has
// released it, one file after the other.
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
