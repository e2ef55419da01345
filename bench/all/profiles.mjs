// Signed-in profiles, made once per bench run and copied for every start:
// the desktop app's (its data folder after a relay sign-in in the automation
// build, which keeps its storage where the release build does) and chromium's
// (a user-data folder after a plain e-mail-link sign-in).
import { cpSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

import { DesktopEnvironment, repoRoot } from "../../e2e/lib/desktop.mjs";
import { confirmSignInInStudentBrowser } from "../../e2e/lib/student-browser.mjs";
import { CHROMIUM_FLAGS, stopEnvironment } from "./launch.mjs";
import { processTree } from "./memory.mjs";

const { chromium } = createRequire(join(repoRoot, "e2e", "package.json"))("playwright-core");

export const STUDENT = "student@tavrel.test";

async function newestLink(cloud, before) {
  for (let i = 0; i < 100; i++) {
    const mail = (await cloud.mailbox()).filter((m) => m.email === STUDENT);
    if (mail.length > before) return mail[mail.length - 1].link;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error("no sign-in mail arrived");
}

const mailCount = async (cloud) => (await cloud.mailbox()).filter((m) => m.email === STUDENT).length;

/** Template home (a folder holding data/) of a signed-in desktop app; needs the automation build. */
export async function signedInAppTemplate({ display, cloud, into }) {
  const env = new DesktopEnvironment();
  env.env.DISPLAY = display;
  try {
    const app = await env.launchApp();
    await app.waitFor("return !!document.querySelector('input[type=email]')", { timeout: 60000 });
    const before = await mailCount(cloud);
    await app.type(await app.find("input[type=email]"), STUDENT);
    await app.click(await app.find("button[type=submit]"));
    await app.waitFor("return document.body.innerText.includes('Check your email')", { timeout: 30000 });
    await confirmSignInInStudentBrowser(await newestLink(cloud, before));
    await app.waitFor("return !!document.querySelector('[data-course-id]')", { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1000));  // let storage settle
    await app.close();
    // The web process writes its storage out as it ends: copy once it has.
    const driver = env.children.find((c) => c.spawnfile === "WebKitWebDriver");
    for (let i = 0; i < 100 && processTree(driver.pid).length > 1; i++) await new Promise((r) => setTimeout(r, 100));
    mkdirSync(into, { recursive: true });
    cpSync(env.env.XDG_DATA_HOME, join(into, "data"), { recursive: true });
    return into;
  } finally {
    await stopEnvironment(env);
  }
}

/** A chromium user-data folder signed in to the page at `pageOrigin`. */
export async function signedInChromiumProfile({ display, cloud, pageOrigin, into }) {
  const context = await chromium.launchPersistentContext(into, {
    executablePath: "/usr/bin/chromium",
    headless: false,
    env: { ...process.env, DISPLAY: display },
    args: CHROMIUM_FLAGS,
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(pageOrigin + "/");
    await page.getByPlaceholder("you@example.com").fill(STUDENT, { timeout: 60000 });
    const before = await mailCount(cloud);
    await page.getByRole("button", { name: "Send Sign-In Link" }).click();
    await page.getByText("Check your email").waitFor({ timeout: 30000 });
    await page.goto(await newestLink(cloud, before));
    await page.locator("[data-course-id]").first().waitFor({ timeout: 60000 });
    await page.waitForTimeout(1000);
  } finally {
    await context.close();
  }
  return into;
}
