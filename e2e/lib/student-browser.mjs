// The student's own web browser: Debian's chromium, driven by playwright-core.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium } from "playwright-core";

// Opens `url`; `act(page)`, when given, then does what the student does there.
export async function openInStudentBrowser(url, { waitForText, act } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "tvr-e2e-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    if (waitForText) await page.getByText(waitForText).first().waitFor({ timeout: 20000 });
    if (act) await act(page);
    return await page.innerText("body");
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// Opens a mailed sign-in link and confirms it on the relay page, as a student
// who sees the same code there as in the app does.
export function confirmSignInInStudentBrowser(url) {
  return openInStudentBrowser(url, {
    waitForText: "Yes, sign me in on that device",
    act: async (page) => {
      await page.getByRole("button", { name: "Yes, sign me in on that device" }).click();
      await page.getByText("You are signed in").waitFor();
    },
  });
}
