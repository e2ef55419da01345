import { existsSync } from 'node:fs';
import { startLocalCloud, startPreview, type Service } from '../support/services';

export default async function setup() {
  if (!existsSync(new URL('../../dist/index.html', import.meta.url))) {
    throw new Error('dist/ is missing: run `npm run build` first (`npm test` does).');
  }
  const started: Service[] = [];
  const stopAll = async () => {
    for (const service of started.reverse()) await service.stop();
  };
  try {
    started.push(await startLocalCloud());
    started.push(await startPreview());
  } catch (error) {
    await stopAll();
    throw error;
  }
  return stopAll;
}
