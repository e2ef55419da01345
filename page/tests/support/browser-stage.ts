// What a browser spec needs around its tests: Debian's chromium, with every
// browser profile opened through it closed after the file's last test, and
// the page's preview server and a cloud on the page's built-in port. A spec
// with course material of its own brings its own fixture cloud and preview
// server (useBrowserStage); the rest share the demo cloud and preview server
// that the suite's global setup starts (useSharedStage).
import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { launchChromium, type Chromium } from './browser';
import { startFixtureCloud, type FixtureCloud, type FixtureData } from './fixture-cloud';
import { CLOUD_PORT, startPreview, type Service } from './services';

/** Where the browser suites leave their screenshots. */
export const ARTIFACTS = new URL('../../test-artifacts/', import.meta.url).pathname;

export interface SharedStage {
  /** A browser profile of its own, closed when the file's tests are done. */
  newContext(options?: Parameters<Chromium['newContext']>[0]): Promise<BrowserContext>;
}

export interface BrowserStage extends SharedStage {
  readonly cloud: FixtureCloud;
}

const started = <T>(value: T | undefined): T => {
  if (value === undefined) throw new Error('the browser stage is used before its start hook ran');
  return value;
};

/**
 * Registers the file's start and stop hooks; `services` starts what the
 * browser talks to before the browser and returns their stop, run after it.
 */
function useBrowser(services?: () => Promise<() => Promise<void>>): SharedStage {
  let browser: Chromium | undefined;
  let stopServices: (() => Promise<void>) | undefined;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    stopServices = await services?.();
    try {
      browser = await launchChromium();
    } catch (error) {
      await stopServices?.();
      throw error;
    }
  });

  afterAll(async () => {
    for (const context of contexts) await context.close().catch(() => {});
    await browser?.close();
    await stopServices?.();
  });

  return {
    async newContext(options) {
      const context = await started(browser).newContext(options);
      contexts.push(context);
      return context;
    },
  };
}

/** The browser, against the demo cloud and preview server the suite's global setup started. */
export function useSharedStage(): SharedStage {
  return useBrowser();
}

/** A fixture cloud holding `data` and the preview server, started for this file alone, and the browser. */
export function useBrowserStage(data: FixtureData): BrowserStage {
  let cloud: FixtureCloud | undefined;
  const browser = useBrowser(async () => {
    const startedCloud = await startFixtureCloud(data, CLOUD_PORT);
    let preview: Service;
    try {
      preview = await startPreview();
    } catch (error) {
      await startedCloud.stop();
      throw error;
    }
    cloud = startedCloud;
    return async () => {
      await preview.stop();
      await startedCloud.stop();
    };
  });
  return {
    get cloud() {
      return started(cloud);
    },
    newContext: browser.newContext,
  };
}
