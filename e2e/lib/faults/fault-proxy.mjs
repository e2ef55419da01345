// A TCP relay between the page and the local cloud that misbehaves on command,
// as a student's home network does: it stalls (connections stay open and say
// nothing, in both directions), cuts (every open connection is reset) and
// delays (each chunk is held for a while before it is passed on).
import net from "node:net";

/**
 * Listens on 127.0.0.1:`port` (0: any free port) and relays every connection to
 * 127.0.0.1:`targetPort`. While stalled, new connections are accepted too
 * but nothing passes; what was held is passed on when the stall ends, unless
 * a side closed meanwhile (then it is dropped, as a network that gave up).
 */
export async function startFaultProxy({ port = 0, targetPort }) {
  const pairs = new Set();
  let stalled = false;
  let delayMs = 0;
  let accepted = 0;
  let target = targetPort;

  const server = net.createServer((client) => {
    accepted++;
    const upstream = net.connect(target, "127.0.0.1");
    const pair = { client, upstream, held: [] };
    pairs.add(pair);
    const relay = (from, to) => {
      from.on("data", (chunk) => {
        if (stalled || pair.held.length > 0) pair.held.push([to, chunk]);
        else pass(to, chunk);
      });
    };
    const pass = (to, chunk) => {
      if (delayMs > 0) setTimeout(() => to.destroyed || to.write(chunk), delayMs);
      else if (!to.destroyed) to.write(chunk);
    };
    relay(client, upstream);
    relay(upstream, client);
    const close = () => {
      pairs.delete(pair);
      pair.held = [];
      client.destroy();
      upstream.destroy();
    };
    for (const socket of [client, upstream]) {
      socket.setNoDelay(true);
      socket.on("error", close);
      socket.on("close", close);
    }
    pair.flush = () => {
      for (const [to, chunk] of pair.held.splice(0)) pass(to, chunk);
    };
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });

  return {
    /** The port it listens on (chosen by the system when 0 was asked). */
    port: server.address().port,
    /** Connections opened through the relay so far. */
    get accepted() {
      return accepted;
    },
    get open() {
      return pairs.size;
    },
    /** Open connections stay open; nothing passes either way until `resume`. */
    stall() {
      stalled = true;
    },
    resume() {
      stalled = false;
      for (const pair of pairs) pair.flush();
    },
    /** Resets every open connection, as a dropped Wi-Fi link does; new ones pass. */
    cut() {
      for (const pair of [...pairs]) {
        pair.client.resetAndDestroy();
        pair.upstream.destroy();
      }
    },
    /** Relays new connections to `port` (a cloud started after the relay, which must know the relay's port). */
    setTarget(port) {
      target = port;
    },
    /** Holds every chunk `ms` before passing it on (0: no delay). */
    delay(ms) {
      delayMs = ms;
    },
    async stop() {
      this.cut();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
