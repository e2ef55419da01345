import { startLocalCloud } from '../support/services';

// The sign-in tests run the real SDK against the local cloud.
export default async function setup() {
  const cloud = await startLocalCloud();
  return () => cloud.stop();
}
