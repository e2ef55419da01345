import { settingsFromEnv } from './config.ts';
import { startCloud } from './server.ts';

/** `npm start [-- --reset] [-- --wipe]`: serves the local cloud until interrupted. */
const args = new Set(process.argv.slice(2));
const unknown = [...args].filter((a) => a !== '--reset' && a !== '--wipe');
if (unknown.length) {
  console.error(`local-cloud: unknown option ${unknown.join(' ')} (known: --reset, --wipe)`);
  process.exit(2);
}

let cloud: Awaited<ReturnType<typeof startCloud>>;
try {
  const settings = settingsFromEnv();
  cloud = await startCloud(settings, { reset: args.has('--reset') || args.has('--wipe'), wipe: args.has('--wipe') });
} catch (error) {
  console.error(`local-cloud: could not start: ${(error as Error).message}`);
  process.exit(1);
}
console.log(`local-cloud ready on ${cloud.url}`);

let stopping = false;
for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.on(signal, () => {
    if (stopping) return;
    stopping = true;
    cloud.close().then(() => process.exit(0));
  });
}
