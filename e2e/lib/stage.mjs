// What a desktop test file needs around its tests: the local cloud with fresh
// demo material on the page's port (or behind the fault relay there), and a
// desktop environment of its own (private home and data folders; Xvfb and the
// app start when a test launches it). Started before the file's first test,
// stopped after its last: the environment (and every app session in it),
// then the relay and the cloud.
import { mkdirSync } from "node:fs";
import { after, before } from "node:test";

import { CLOUD_PORT, startCloud } from "./cloud.mjs";
import { DesktopEnvironment } from "./desktop.mjs";
import { startFaultProxy } from "./faults/fault-proxy.mjs";
import { confirmSignInInStudentBrowser } from "./student-browser.mjs";

/**
 * Registers the start and stop hooks of the current file (or `describe`) and
 * returns the stage, usable from the next hook on. `variables` are added to
 * the environment the app starts in; `faults` puts the fault relay on the
 * page's cloud port with the cloud behind it (`stage.proxy`); `artifacts` is
 * a folder created for the file's pictures. A start hook of the file's own
 * that uses the stage goes inside a `describe`: this Node runs a file's
 * top-level start hooks without waiting for one another.
 */
export function useDesktopStage({ variables = {}, hideCursor = false, faults = false, artifacts } = {}) {
  let cloud, env, proxy;
  before(async () => {
    if (artifacts) mkdirSync(artifacts, { recursive: true });
    if (faults) {
      proxy = await startFaultProxy({ port: CLOUD_PORT, targetPort: CLOUD_PORT + 1 });
      cloud = await startCloud({ port: CLOUD_PORT + 1, relayPort: CLOUD_PORT });
    } else {
      cloud = await startCloud();
    }
    env = new DesktopEnvironment({ hideCursor });
    Object.assign(env.env, variables);
  });
  after(async () => {
    try {
      await env?.stop();
    } finally {
      await proxy?.stop();
      await cloud?.stop(); // a cloud left running would keep the test file from ending
    }
  });
  const started = (value) => {
    if (value === undefined) throw new Error("the desktop stage is used before its start hook ran");
    return value;
  };
  return {
    get cloud() {
      return started(cloud);
    },
    get env() {
      return started(env);
    },
    get proxy() {
      return started(proxy);
    },
    /** Signs `email` in on the app's sign-in view and confirms the newest mailed link in the student's browser. */
    async signIn(app, email) {
      await app.waitFor("return !!document.querySelector('input[type=email]')");
      await app.type(await app.find("input[type=email]"), email);
      await app.click(await app.find("button[type=submit]"));
      await app.waitFor("return document.body.innerText.includes('Check your email')");
      const mail = (await started(cloud).mailbox()).filter((m) => m.email === email);
      await confirmSignInInStudentBrowser(mail.at(-1).link);
    },
  };
}
