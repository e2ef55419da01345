// What a browser spec that brings its own cloud needs around its tests: a
// fixture cloud on the page's built-in port, the preview server of the built
// page and Debian's chromium, started before the file's first test and
// stopped, with every browser profile opened through it, after its last.
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { launchChromium, type Chromium } from './browser';
import { startFixtureCloud, type FixtureCloud, type FixtureData } from './fixture-cloud';
import { CLOUD_PORT, startPreview, type Service } from './services';

/** Where the browser suites leave their screenshots. */
export const ARTIFACTS = new URL('../../test-artifacts/', import.meta.url).pathname;

export interface BrowserStage {
  readonly cloud: FixtureCloud;
  /** A browser profile of its own, closed when the file's tests are done. */
  newContext(options?: Parameters<Chromium['newContext']>[0]): Promise<BrowserContext>;
}

/** Registers the file's start and stop hooks; the stage is usable from its tests on. */
export function useBrowserStage(data: FixtureData): BrowserStage {
  let cloud: FixtureCloud | undefined;
  let preview: Service | undefined;
  let browser: Chromium | undefined;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    cloud = await startFixtureCloud(data, CLOUD_PORT);
    try {
      preview = await startPreview();
      browser = await launchChromium();
    } catch (error) {
      await preview?.stop();
      await cloud.stop();
      throw error;
    }
  });

  afterAll(async () => {
    for (const context of contexts) await context.close().catch(() => {});
    await browser?.close();
    await preview?.stop();
    await cloud?.stop();
  });

  const started = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('the browser stage is used before its start hook ran');
    return value;
  };
  return {
    get cloud() {
      return started(cloud);
    },
    async newContext(options) {
      const context = await started(browser).newContext(options);
      contexts.push(context);
      return context;
    },
  };
}
