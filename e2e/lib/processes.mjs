// The machine's processes as /proc/<pid>/stat tells them: for finding the
// app's own processes (its web process, say) under a root, when they started,
// and how much CPU they have used.
import { readdirSync, readFileSync } from "node:fs";

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

/** One process's state (R, S, Z...), parent, command name, start (seconds after boot) and CPU used (user + system, in seconds); null once gone. */
export function processStat(pid) {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return null;
  }
  // The name sits in parentheses and may hold spaces or parentheses itself.
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return {
    pid: Number(pid),
    state: fields[0],
    parent: Number(fields[1]),
    name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
    startSeconds: Number(fields[19]) / TICKS_PER_SECOND,
    cpuSeconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND,
  };
}

/** Every live process below `root` (not itself), nearest first. */
export function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = processStat(entry);
    if (!stat) continue; // gone meanwhile
    if (!children.has(stat.parent)) children.set(stat.parent, []);
    children.get(stat.parent).push(stat);
  }
  const found = [];
  for (let queue = [root]; queue.length; ) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child.pid);
    }
  }
  return found;
}

/** Epoch milliseconds of a process start (10 ms steps: /proc/stat's btime is whole seconds, /proc/uptime is not). */
export function startEpochMs(stat) {
  const boot = Date.now() - Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  return boot + stat.startSeconds * 1000;
}
