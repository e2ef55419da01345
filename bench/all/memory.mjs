// Memory of a process tree, read from /proc: PSS and RSS summed over a root
// process and every descendant.
import { readdirSync, readFileSync } from "node:fs";

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return -1;
  }
}

function kilobytes(pid, file, key) {
  try {
    const line = readFileSync(`/proc/${pid}/${file}`, "utf8").split("\n").find((l) => l.startsWith(key));
    return line ? Number(line.slice(key.length).trim().split(/\s+/)[0]) : 0;
  } catch {
    return 0;
  }
}

export function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** Every live process id under `root`, itself included. */
export function processTree(root) {
  const pids = readdirSync("/proc").filter((n) => /^\d+$/.test(n)).map(Number);
  const parents = new Map(pids.map((pid) => [pid, parentOf(pid)]));
  const inTree = (pid) => {
    for (let depth = 0; pid > 1 && depth < 32; depth++) {
      if (pid === root) return true;
      pid = parents.get(pid) ?? -1;
    }
    return false;
  };
  return pids.filter(inTree);
}

/** PSS and RSS in MB (2^20 bytes) over the tree, leaving out processes `skip` names. */
export function treeMemory(root, skip = () => false) {
  let pss = 0;
  let rss = 0;
  let count = 0;
  for (const pid of processTree(root)) {
    if (skip(pid)) continue;
    pss += kilobytes(pid, "smaps_rollup", "Pss:");
    rss += kilobytes(pid, "status", "VmRSS:");
    count++;
  }
  return { pssMb: pss / 1024, rssMb: rss / 1024, processes: count };
}

/** CPU seconds (user + system) the live processes under `root` have used, leaving out those `skip` names. */
export function treeCpuSeconds(root, skip = () => false) {
  let ticks = 0;
  for (const pid of processTree(root)) {
    if (skip(pid)) continue;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / 100; // USER_HZ
}
