// Writes the package's copyright file: the app's own notice, then every
// package the page build may bundle (the non-development entries of the
// page's lock file) with its licence text, each distinct text once.
//
//   node copyright.mjs PAGE_DIR OUTPUT
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [pageDir, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error("usage: copyright.mjs PAGE_DIR OUTPUT");
  process.exit(2);
}

const lock = JSON.parse(readFileSync(join(pageDir, "package-lock.json"), "utf8"));
const bundled = Object.entries(lock.packages)
  .filter(([path, entry]) => path.startsWith("node_modules/") && !entry.dev && !entry.devOptional)
  .map(([path, entry]) => ({
    name: path.slice(path.lastIndexOf("node_modules/") + "node_modules/".length),
    dir: join(pageDir, path),
    version: entry.version,
    license: entry.license ?? "see its licence text",
  }))
  .sort((a, b) => a.name.localeCompare(b.name));

const licenceText = (dir) => {
  if (!existsSync(dir)) return null;
  const file = readdirSync(dir).find((name) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(name));
  return file ? readFileSync(join(dir, file), "utf8").trim() : null;
};

// Packages that share one text (the Apache licence, mostly) are listed together.
const byText = new Map();
for (const pkg of bundled) {
  let text = licenceText(pkg.dir);
  if (text === null || /^\s*Apache License\s+Version 2\.0/i.test(text)) {
    // Debian policy: the Apache text is referred to, never copied, also when
    // it is one choice of several ("MPL-2.0 OR Apache-2.0").
    if (pkg.license === "Apache-2.0") text = "The Apache License 2.0: /usr/share/common-licenses/Apache-2.0";
    else if (/\bApache-2\.0\b/.test(pkg.license)) {
      const ids = pkg.license.match(/[A-Za-z0-9.-]+-[0-9.]+/g) ?? [];
      text = [`Licence: ${pkg.license}`, ...ids.map((id) => `  ${id}: /usr/share/common-licenses/${id}`)].join("\n");
    }
  }
  text ??= `Licence: ${pkg.license} (the package ships no licence file)`;
  byText.set(text, [...(byText.get(text) ?? []), `${pkg.name} ${pkg.version}`]);
}

const out = [
  "Tavrel student app",
  "",
  "Copyright: Tavrel. All rights reserved.",
  "",
  "The app embeds its user interface, built from the libraries below. Each is",
  "distributed under its own licence, given after the list of packages it covers.",
  "",
];
for (const [text, packages] of byText) {
  out.push("-".repeat(78), ...packages.map((pkg) => `  ${pkg}`), "", text, "");
}
writeFileSync(outputPath, out.join("\n"));
