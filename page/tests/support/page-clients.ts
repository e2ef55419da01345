// Points the page's own back-end clients (shell/backend) at a fixture cloud
// and signs an account in, so module tests run the real SDK against it.
import { vi } from 'vitest';
import type { FixtureCloud } from './fixture-cloud';

type BuildGlobals = { __TVR_CLOUD_ORIGIN__: string | null; __TVR_WEB_CONFIG__: { databaseURL: string } };

export async function pageClientsFor(cloud: FixtureCloud, email = 'student@tavrel.test') {
  // Under vitest the build-time constants are globals, so a test can choose the cloud.
  const globals = globalThis as unknown as BuildGlobals;
  globals.__TVR_CLOUD_ORIGIN__ = cloud.origin;
  globals.__TVR_WEB_CONFIG__ = {
    ...globals.__TVR_WEB_CONFIG__,
    databaseURL: `${cloud.origin}?ns=demo-tavrel-default-rtdb`,
  };
  vi.resetModules();
  const backend = await import('../../shell/backend');
  const { signInWithCustomToken } = await import('firebase/auth');
  await signInWithCustomToken(backend.auth, await cloud.customToken(email));
  return backend;
}
