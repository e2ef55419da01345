// A private D-Bus session bus for one test, and the test's own desktop
// notification service on it (lib/notification-service.py).
import { spawn } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

function firstLine(child, what, accept = () => true) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 15000);
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      if (!accept(line)) return;
      clearTimeout(timer);
      lines.removeAllListeners("line");
      resolve({ line, lines });
    });
    child.once("exit", (code) => reject(new Error(`${what} exited with ${code}`)));
  });
}

// Starts dbus-daemon on a socket in `folder`; returns its address and stop().
export async function startSessionBus(folder) {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1",
                                       `--address=unix:path=${join(folder, "session-bus")}`],
                       { stdio: ["ignore", "pipe", "inherit"] });
  const { line } = await firstLine(daemon, "dbus-daemon");
  return { address: line.trim(), stop: () => daemon.kill("SIGTERM") };
}

// The notification service on the bus at `address`: every notification it
// was sent (parsed), click(id) and stop().
export async function startNotificationService(address) {
  const child = spawn("/usr/bin/python3", [join(here, "notification-service.py")], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const { lines } = await firstLine(child, "the notification service", (line) => line === "ready");
  const received = [];
  lines.on("line", (line) => received.push(JSON.parse(line)));
  return {
    received,
    click: (id) => child.stdin.write(`click ${id}\n`),
    stop: () => child.kill("SIGTERM"),
  };
}
