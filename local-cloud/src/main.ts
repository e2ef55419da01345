import { settingsFromEnv } from './config.ts';
import { startCloud, type RunningCloud } from './server.ts';

/** `npm start [-- --reset] [-- --wipe]`: serves the local cloud until interrupted. */
const args = new Set(process.argv.slice(2));
const unknown = [...args].filter((a) => a !== '--reset' && a !== '--wipe');
if (unknown.length) {
  console.error(`local-cloud: unknown option ${unknown.join(' ')} (known: --reset, --wipe)`);
  process.exit(2);
}

let cloud: RunningCloud | undefined;

// Whatever ends the process, the data in memory is written out first, and a
// write that fails is said out loud and turns the exit status into a failure.
function exitAfterUnexpected(error: unknown): never {
  console.error('local-cloud: stopping after an unexpected error:', error);
  try {
    cloud?.flush();
  } catch (flushError) {
    console.error(`local-cloud: ${(flushError as Error).message}`);
  }
  process.exit(1);
}
process.on('uncaughtException', exitAfterUnexpected);
process.on('unhandledRejection', exitAfterUnexpected);

try {
  const settings = settingsFromEnv();
  cloud = await startCloud(settings, { reset: args.has('--reset') || args.has('--wipe'), wipe: args.has('--wipe') });
} catch (error) {
  console.error(`local-cloud: could not start: ${(error as Error).message}`);
  process.exit(1);
}
console.log(`local-cloud ready on ${cloud.url}`);

let stopping = false;
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'] as const) {
  process.on(signal, () => {
    if (stopping) return;
    stopping = true;
    cloud!.close().then(
      () => process.exit(0),
      (error) => {
        console.error(`local-cloud: stopped, but ${(error as Error).message}`);
        process.exit(1);
      },
    );
  });
}
