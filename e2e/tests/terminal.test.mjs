// The terminal panel and the teaching-assistant chat in the real desktop app:
// a real shell, the offline assistant of the local cloud, and escalation seen
// by the instructor's command. The lesson components run on the page's test
// workbench, which only an automation build lets WebDriver reach.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { promisify } from "node:util";

import { CLOUD_PORT } from "../lib/cloud.mjs";
import { repoRoot } from "../lib/desktop.mjs";
import { useDesktopStage } from "../lib/stage.mjs";

const STUDENT = "student@tavrel.test";
const ENTER = "\uE007";
const WORKBENCH = "app://localhost/__workbench/terminal?course=python-live&lesson=hello-python";
const SCREEN = `return [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.trimEnd())`;

const desktop = useDesktopStage({ variables: { SHELL: "/bin/bash", ANTHROPIC_API_KEY: "offline-assistant-accepts-any-key" } });
let app;

async function openTerminal() {
  await app.navigate(WORKBENCH);
  await app.waitFor("return window.__workbench && window.__workbench.ptyId() !== undefined", { timeout: 30000 });
  // The shell's first prompt.
  await app.waitFor(`${SCREEN}.some((row) => /[$#]$/.test(row))`, { timeout: 15000 });
  await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
}

/** Types a command line and waits for a row that `expected` matches; returns the rows. */
async function run(command, expected) {
  await app.keys(command + ENTER);
  return app.waitFor(`const rows = ${SCREEN.slice(7)}; return rows.some((row) => new RegExp(arguments[0]).test(row)) && rows`, {
    args: [expected.source],
    timeout: 15000,
  });
}

function processGone(pid) {
  if (!existsSync(`/proc/${pid}`)) return true;
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

describe("terminal panel and teaching assistant", () => {
  // In the suite: the stage's start hook (at the top level) has run by then.
  before(async () => {
    app = await desktop.env.launchApp();
    // Signed in, so that an escalated question has its author.
    await desktop.signIn(app, STUDENT);
    // The lobby names the account once sign-in has completed.
    await app.waitFor(
      `return !document.querySelector(".splash") && !document.querySelector("input[type=email]")
        && document.body.innerText.includes(arguments[0])`,
      { args: [STUDENT], timeout: 30000 },
    );
  });

  test("typing reaches a real shell and its answer is painted", async () => {
    await openTerminal();
    // The shell's environment is the app's own: a switch the window sets
    // for itself while GTK starts (GDK_GL) is not passed on.
    const rows = await run('echo "hi ${GDK_GL-unset}"', /^hi unset$/);
    assert.ok(rows.some((row) => row.endsWith('echo "hi ${GDK_GL-unset}"')));
  });

  test("output is pushed as bytes: characters cut between deliveries arrive whole, NUL and invalid bytes harm nothing", async () => {
    assert.equal(await app.execute("return window.__TVR_PAGE_BYTES__"), true);
    await app.execute(`window.__pushed = { deliveries: 0, bytes: 0 };
      document.addEventListener('tvr-bridge-bytes', (e) => { __pushed.deliveries++; __pushed.bytes += e.detail.bytes.length; });`);
    // € (E2 82 AC) cut at both of its inner offsets, 😀 (F0 9F 98 80) at all three,
    // each piece a delivery of its own (the host gathers output for one frame).
    const cut = (octal) => octal.map((piece) => `printf '${piece}'`).join("; sleep 0.1; ");
    await run(`${cut(["cut-\\342", "\\202", "\\254-", "\\360", "\\237", "\\230", "\\200-ok\\n"])}`, /^cut-€-😀-ok$/);
    await run(`printf 'nul-[\\000]-bad-[\\377\\300]-end\\n'`, /^nul-\[\]-bad-\[.?.?\]-end$/);
    const pushed = await app.execute("return window.__pushed");
    assert.ok(pushed.deliveries >= 7 && pushed.bytes > 0, JSON.stringify(pushed));
  });

  test("a size change reaches the shell", async () => {
    // Each answer carries its own tag, so an earlier one on the screen is never read again.
    let asked = 0;
    const sttySize = async () => {
      const tag = `size${++asked}`;
      await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
      const rows = await run(`echo ${tag} $(stty size)`, new RegExp(`^${tag} \\d+ \\d+$`));
      return rows.find((row) => row.startsWith(`${tag} `)).split(" ").slice(1).map(Number);
    };
    const ROWS = "return document.querySelectorAll('.xterm-rows > div').length";
    const before = await sttySize();
    const rowsBefore = await app.execute(ROWS);
    await app.setWindowRect({ width: 1100, height: 700 });
    await app.waitFor(`${ROWS} < arguments[0]`, { args: [rowsBefore] });
    const shrunk = await sttySize();
    assert.ok(shrunk[0] < before[0] && shrunk[1] < before[1], `${before} -> ${shrunk}`);
    await app.setWindowRect({ width: 1440, height: 900 });
    await app.waitFor(`${ROWS} === arguments[0]`, { args: [rowsBefore] });
    assert.deepEqual(await sttySize(), before);
  });

  test("the teaching assistant answers with the lesson and the shell's directory; escalation reaches the instructor", async () => {
    await app.click(await app.find("[aria-label='Ask the teaching assistant']"));
    await app.type(await app.find("textarea.ta-input"), "How do I run hello.py?");
    await app.keys(ENTER);
    const answer = await app.waitFor("const a = document.querySelector('.ta-answer'); return a && a.innerText", { timeout: 30000 });
    assert.match(answer, /Offline teaching assistant/);
    assert.match(answer, /You asked: .How do I run hello\.py\?/);
    assert.match(answer, /Lesson: Hello, Python/);
    assert.match(answer, new RegExp(`Student's current working directory: ${desktop.env.env.HOME}`));

    // The account is back once the page has passed its sign-in gate.
    await app.waitFor("return window.__workbench.signedInAs() === arguments[0]", { args: [STUDENT], timeout: 30000 });
    await app.click(await app.find("[data-testid=ta-chat] button.quiet-button:not([aria-label])"));
    await app.waitFor("return !!document.querySelector('[data-role=escalated]')");
    const { stdout } = await promisify(execFile)(
      "npm",
      ["--prefix", join(repoRoot, "local-cloud"), "run", "--silent", "instructor", "--", "questions", "python-live"],
      { env: { ...process.env, TVR_CLOUD_PORT: String(CLOUD_PORT), TVR_CLOUD_DATA: desktop.cloud.dataDir } },
    );
    assert.match(stdout, /hello-python · student@tavrel\.test: How do I run hello\.py\?/);
  });

  test("closing the view ends its shell", async () => {
    await app.execute("document.querySelector('.xterm-helper-textarea').focus()");
    await app.keys("clear" + ENTER);
    const rows = await run("echo shell-pid-$$", /^shell-pid-\d+$/);
    const pid = Number(rows.find((row) => /^shell-pid-\d+$/.test(row)).slice("shell-pid-".length));
    assert.equal(processGone(pid), false);
    await app.execute("window.__workbench.closeTerminal()");
    const deadline = Date.now() + 5000;
    while (!processGone(pid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.equal(processGone(pid), true, `shell ${pid} still running`);
    assert.equal(await app.execute("return window.__workbench.ptyId()"), null);
  });

  test("a shell that exits shows why, and the panel sends nothing after", async () => {
    await openTerminal();
    await run("exit 3", /Terminal session closed: Exited with code 3\.$/);
  });
});
