// Writes the package's Debian changelog from the release notes in the
// AppStream metadata, so the notes are written once. Refuses when the newest
// release there is not the version being packaged.
//
//   node debian-changelog.mjs METAINFO PACKAGE VERSION "MAINTAINER <address>" OUTPUT
import { readFileSync, writeFileSync } from "node:fs";

const [metainfoPath, packageName, version, maintainer, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error("usage: debian-changelog.mjs METAINFO PACKAGE VERSION MAINTAINER OUTPUT");
  process.exit(2);
}

const text = (xml) =>
  xml
    .replace(/<[^>]+>/g, "")
    .replace(/\s+/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&")
    .trim();

const releases = [...readFileSync(metainfoPath, "utf8").matchAll(/<release\s([^>]*)>([\s\S]*?)<\/release>/g)].map(
  ([, attributes, body]) => ({
    version: /version="([^"]+)"/.exec(attributes)?.[1],
    date: /date="(\d{4}-\d{2}-\d{2})"/.exec(attributes)?.[1],
    notes: [...body.matchAll(/<(p|li)>([\s\S]*?)<\/\1>/g)].map(([, , note]) => text(note)),
  }),
);

if (releases[0]?.version !== version) {
  console.error(
    `${metainfoPath}: the newest release is ${releases[0]?.version ?? "missing"}, but the app's version is ${version}; ` +
      "add a <release> with its notes before packaging.",
  );
  process.exit(1);
}

const wrap = (line, width = 76) => {
  const lines = [];
  let current = "";
  for (const word of line.split(" ")) {
    if (current && current.length + 1 + word.length > width) {
      lines.push(current);
      current = word;
    } else current = current ? `${current} ${word}` : word;
  }
  return [...lines, current].join("\n    ");
};

const entries = releases.map(({ version: v, date, notes }) => {
  if (!date || notes.length === 0) {
    console.error(`${metainfoPath}: release ${v} needs a date and notes`);
    process.exit(1);
  }
  const when = new Date(`${date}T00:00:00Z`).toUTCString().replace("GMT", "+0000");
  return `${packageName} (${v}) stable; urgency=medium\n\n${notes.map((note) => `  * ${wrap(note)}`).join("\n")}\n\n -- ${maintainer}  ${when}\n`;
});
writeFileSync(outputPath, entries.join("\n"));
