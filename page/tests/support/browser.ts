// Debian's chromium driven by playwright-core. playwright gives each launch a
// fresh temporary profile of its own (it refuses a --user-data-dir argument).
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export interface Chromium {
  newContext(options?: { hosted?: boolean; theme?: 'light' | 'dark' }): Promise<BrowserContext>;
  close(): Promise<void>;
}

export async function launchChromium(): Promise<Chromium> {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    async newContext(options = {}) {
      const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
      // Collects what the content-security policy blocks, for cspViolations().
      await context.addInitScript(() => {
        (window as any).__cspViolations = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          (window as any).__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
        );
      });
      if (options.hosted) {
        // What the desktop host installs in the top frame before any page script.
        await context.addInitScript(() => {
          if (window.top !== window) return;
          (window as any).__TVR_HOSTED__ = true;
          (window as any).__TVR_BRIDGE__ = {
            invoke: (command: string) => Promise.reject(`Unknown command: ${command}`),
            listen: () => () => {},
          };
        });
      }
      if (options.theme) {
        await context.addInitScript((theme) => {
          if (localStorage.getItem('tvr_theme') === null) localStorage.setItem('tvr_theme', theme);
        }, options.theme);
      }
      return context;
    },
    async close() {
      await browser.close();
    },
  };
}

/** Waits until the page has left both the splash and the sign-in view. */
export async function waitUntilSignedIn(page: Page, timeoutMs = 20000): Promise<void> {
  await page.waitForFunction(
    () => {
      const text = document.getElementById('root')?.innerText ?? '';
      return text.trim() !== '' && !text.includes('Loading…') && !document.querySelector('form, input[type=email]') && !text.includes('Check your email');
    },
    undefined,
    { timeout: timeoutMs },
  );
}

/** What the content-security policy has blocked on this page since it loaded. */
export function cspViolations(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as any).__cspViolations as string[]);
}
