// Sign-in in the real desktop app: the relay road end to end, with the
// student's browser opening the mailed link and confirming the code the app
// shows, and staying signed in across a restart of the app.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { repoRoot } from "../lib/desktop.mjs";
import { useDesktopStage } from "../lib/stage.mjs";
import { openInStudentBrowser } from "../lib/student-browser.mjs";

const STUDENT = "student@tavrel.test";
const artifacts = join(repoRoot, "e2e", ".artifacts");
const SIGNED_IN = `return !document.querySelector(".splash") && !document.querySelector("input[type=email]")
  && document.body.innerText.includes(arguments[0])`;

const desktop = useDesktopStage();

test("relay sign-in through the mailed link, kept across a restart", async () => {
  let app = await desktop.env.launchApp();
  await app.waitFor("return !!document.querySelector('input[type=email]')");
  // Typed in mixed case: the address is normalised before use.
  await app.type(await app.find("input[type=email]"), "Student@Tavrel.test");
  await app.click(await app.find("button[type=submit]"));
  await app.waitFor("return document.body.innerText.includes('Check your email')");

  const mail = (await desktop.cloud.mailbox()).filter((m) => m.email === STUDENT);
  assert.equal(mail.length, 1);
  // The mailed link continues to the relay page with this attempt's nonce.
  const relay = new URL(new URL(mail[0].link).searchParams.get("continueUrl"));
  assert.equal(relay.pathname, "/auth-relay");
  assert.equal(relay.searchParams.get("email"), STUDENT);
  assert.match(relay.searchParams.get("nonce") ?? "", /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

  // The app shows the attempt's code; the relay page shows the same one and
  // completes the sign-in only when the student confirms there.
  const appCode = await app.waitFor("return document.querySelector('[data-testid=relay-code]')?.textContent");
  assert.match(appCode, /^[0-9A-HJKMNP-TV-Z]{6}$/);
  mkdirSync(artifacts, { recursive: true });
  let relayCode = null;
  await openInStudentBrowser(mail[0].link, {
    waitForText: "Yes, sign me in on that device",
    act: async (page) => {
      relayCode = await page.getByTestId("relay-code").innerText();
      await page.screenshot({ path: join(artifacts, "signin-relay-page.png") });
      await page.getByRole("button", { name: "Yes, sign me in on that device" }).click();
      await page.getByText("You are signed in").waitFor();
    },
  });
  assert.equal(relayCode, appCode);
  await app.waitFor(SIGNED_IN, { args: [STUDENT], timeout: 30000 });

  await app.close();
  const before = (await desktop.cloud.admin("/admin/requests")).at(-1)?.n ?? 0;
  app = await desktop.env.launchApp();
  await app.waitFor(SIGNED_IN, { args: [STUDENT], timeout: 30000 });
  assert.equal(await app.execute("return !!document.querySelector('input[type=email]')"), false);

  // The signed-in start asks the back end without CORS preflights: its access
  // check, course read and auth's account lookup each cost one round trip.
  await app.waitFor("return !!document.querySelector('[data-course-id]')", { timeout: 30000 });
  const start = (await desktop.cloud.admin("/admin/requests")).filter((r) => r.n > before);
  const asked = (part) => start.some((r) => r.method === "POST" && r.path.includes(part) && r.origin === "app://localhost");
  for (const part of ["getStudentAccess", "documents:runQuery", "accounts:lookup"]) assert.ok(asked(part), part);
  assert.deepEqual(start.filter((r) => r.method === "OPTIONS"), []);
});
