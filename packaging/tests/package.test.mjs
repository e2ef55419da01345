// The Debian package of `make package-local`: its contents and metadata as
// Debian's own tools see them, and the packaged app, unpacked to a temporary
// folder, started the way a desktop menu starts it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir, userInfo } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { countColour, crop, startScreen, writePng } from "./screen.mjs";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const packageDir = join(repoRoot, "build", "package");
const deb = process.env.TVR_PACKAGE_DEB ?? join(packageDir, readdirSync(packageDir).find((f) => f.endsWith(".deb")));
const run = (program, args, options = {}) => execFileSync(program, args, { encoding: "utf8", ...options });

const expectedFiles = {
  "usr/bin/tavrel-student": "-rwxr-xr-x",
  "usr/lib/tavrel-student/web-extensions/libtvr-page-bytes.so": "-rw-r--r--",
  "usr/share/applications/tavrel-student.desktop": "-rw-r--r--",
  "usr/share/doc/tvr-student/changelog.gz": "-rw-r--r--",
  "usr/share/doc/tvr-student/copyright": "-rw-r--r--",
  "usr/share/icons/hicolor/128x128/apps/tavrel-student.png": "-rw-r--r--",
  "usr/share/icons/hicolor/256x256/apps/tavrel-student.png": "-rw-r--r--",
  "usr/share/icons/hicolor/scalable/apps/tavrel-student.svg": "-rw-r--r--",
  "usr/share/man/man1/tavrel-student.1.gz": "-rw-r--r--",
  "usr/share/metainfo/com.tavrel.student.metainfo.xml": "-rw-r--r--",
};

let root;
before(() => {
  root = mkdtempSync(join(tmpdir(), "tvr-package-"));
  run("dpkg-deb", ["-x", deb, root]);
});
after(() => rmSync(root, { recursive: true, force: true }));

const desktopEntry = () =>
  Object.fromEntries(
    readFileSync(join(root, "usr/share/applications/tavrel-student.desktop"), "utf8")
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );

describe("the package", () => {
  test("holds exactly the app's files, owned by root, with their modes; the icons have their sizes", () => {
    const listed = run("dpkg-deb", ["-c", deb])
      .trim()
      .split("\n")
      .map((line) => line.split(/\s+/))
      .filter(([mode]) => !mode.startsWith("d"))
      .map(([mode, owner, , , , path]) => [path.replace(/^\.\//, ""), `${mode} ${owner}`]);
    assert.deepEqual(
      Object.fromEntries(listed),
      Object.fromEntries(Object.entries(expectedFiles).map(([path, mode]) => [path, `${mode} root/root`])),
    );
    for (const size of [128, 256]) {
      const png = readFileSync(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/tavrel-student.png`));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size} px icon`);
    }
  });

  test("names the app, its version and the libraries it links (no lsof), and says it is the local build", () => {
    const field = (name) => run("dpkg-deb", ["-f", deb, name]).trim();
    assert.equal(field("Package"), "tvr-student");
    assert.equal(field("Version"), run(join(root, "usr/bin/tavrel-student"), ["--version"]).trim().split(" ").pop());
    const depends = field("Depends").split(/,\s*/).map((dep) => dep.split(" ")[0]);
    for (const needed of ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libbrotli1"])
      assert.ok(depends.includes(needed), `Depends lacks ${needed}: ${depends.join(", ")}`);
    // A shell's folder comes from the process table; lsof is only for systems without one.
    assert.ok(!depends.includes("lsof"), `Depends still names lsof: ${depends.join(", ")}`);
    const description = field("Description");
    assert.match(description, /^Tavrel Student App\n/);
    assert.match(description, /local build .* local stand-in\s+back end \(local-cloud\) on http:\/\/127\.0\.0\.1:9500/s);
  });

  test("lintian reports no errors", (t) => {
    const result = spawnSync("lintian", ["--tag-display-limit", "0", "--info", deb], { encoding: "utf8" });
    const tags = result.stdout.trim().split("\n").filter(Boolean);
    for (const tag of tags) t.diagnostic(tag);
    assert.deepEqual(tags.filter((tag) => tag.startsWith("E:")), []);
    assert.equal(result.status, 0, result.stderr);
  });

  test("the desktop entry and the AppStream metadata validate, and name what the package holds", () => {
    run("desktop-file-validate", [join(root, "usr/share/applications/tavrel-student.desktop")]);
    run("appstreamcli", ["validate", "--no-net", join(root, "usr/share/metainfo/com.tavrel.student.metainfo.xml")]);
    run("appstreamcli", ["validate-tree", "--no-net", root]);
    const entry = desktopEntry();
    assert.ok(expectedFiles[`usr/bin/${entry.Exec}`], `Exec=${entry.Exec} is not a packaged program`);
    assert.ok(expectedFiles[`usr/share/icons/hicolor/scalable/apps/${entry.Icon}.svg`], `Icon=${entry.Icon} is not packaged`);
  });
});

describe("the packaged app", () => {
  test("--version prints the version without a display or any environment", () => {
    const result = spawnSync(join(root, "usr/bin/tavrel-student"), ["--version"], { env: {}, encoding: "utf8" });
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stdout, /^TVR Student \d+\.\d+\.\d+\n$/);
  });

  test("started as from the desktop menu, shows the sign-in view in a window the menu entry claims", async (t) => {
    const screen = await startScreen();
    const home = join(root, "home");
    const xdg = (name) => {
      mkdirSync(join(home, name), { recursive: true, mode: 0o700 });
      return join(home, name);
    };
    // What a desktop launcher passes on: the session's variables only, no
    // TERM or SHELL of a terminal, and the root folder as working directory.
    const env = {
      HOME: home,
      USER: userInfo().username,
      LOGNAME: userInfo().username,
      DISPLAY: screen.display,
      PATH: "/usr/local/bin:/usr/bin:/bin",
      XDG_RUNTIME_DIR: xdg(".run"),
      XDG_DATA_HOME: xdg(".local/share"),
      XDG_CONFIG_HOME: xdg(".config"),
      XDG_CACHE_HOME: xdg(".cache"),
      XDG_STATE_HOME: xdg(".local/state"),
      XDG_DATA_DIRS: `${join(root, "usr/share")}:/usr/local/share:/usr/share`,
    };
    const app = spawn(join(root, "usr/bin/tavrel-student"), [], { env, cwd: "/", stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    app.stderr.on("data", (chunk) => (stderr += chunk));
    t.after(() => {
      if (app.exitCode === null) app.kill("SIGTERM");
      screen.stop();
    });

    const x11 = (program, args) => run(program, ["-display", screen.display, ...args]);
    let window = null;
    let view = null;
    for (const deadline = Date.now() + 60000; Date.now() < deadline; ) {
      assert.equal(app.exitCode, null, `the app ended: ${stderr}`);
      await new Promise((r) => setTimeout(r, 500));
      if (!window) {
        const info = spawnSync("xwininfo", ["-display", screen.display, "-name", "Tavrel"], { encoding: "utf8" });
        if (info.status !== 0) continue;
        const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info.stdout)[1]);
        window = {
          id: /Window id: (0x[0-9a-f]+)/.exec(info.stdout)[1],
          x: value("Absolute upper-left X"),
          y: value("Absolute upper-left Y"),
          width: value("Width"),
          height: value("Height"),
        };
      }
      view = crop(screen.capture(), window);
      // The sign-in button is the one large teal area of the dark theme.
      if (countColour(view, "#2dd4bf") > 3000) break;
    }
    assert.ok(window, `no window titled Tavrel appeared: ${stderr}`);
    const screenshot = join(dirname(deb), "sign-in.png");
    writePng(screenshot, view);
    t.diagnostic(`screenshot: ${screenshot}`);
    assert.deepEqual([window.width, window.height], [1440, 900]);
    assert.ok(countColour(view, "#2dd4bf") > 3000, `no sign-in button on the screen (see ${screenshot})`);
    assert.ok(countColour(view, "#0f0f14", 4) > (1440 * 900) / 2, `the page's dark background is missing (see ${screenshot})`);

    const wmClass = x11("xprop", ["-id", window.id, "WM_CLASS"]);
    assert.ok(wmClass.includes(`"${desktopEntry().StartupWMClass}"`), `menu entry does not claim the window: ${wmClass}`);
  });
});
