// A network's round trip, for measuring the page as a student meets the
// service: with a delay set, clients reach the cloud through a loopback relay
// that holds every chunk the cloud sends (HTTP answers, the WebSocket upgrade
// and every frame after it) for that long, in order. Requests pass at once,
// so each request and its answer take the delay longer, as over a network
// whose round trip is the delay. Opening a connection is not delayed.
import type http from 'node:http';
import net from 'node:net';
import type { AddressInfo } from 'node:net';

/** `TVR_CLOUD_DELAY_MS`: whole milliseconds, 0 (or unset) for none. */
export function delayFromEnv(value: string | undefined): number {
  if (value === undefined || value.trim() === '') return 0;
  const delay = Number(value);
  if (!/^\s*\d+\s*$/.test(value) || !Number.isSafeInteger(delay) || delay > 60_000) {
    throw new Error(`TVR_CLOUD_DELAY_MS must be whole milliseconds from 0 to 60000, got "${value}"`);
  }
  return delay;
}

export interface Listening {
  /** The port clients use. */
  port: number;
  /** Drops every relayed connection and stops accepting (the server itself is closed by its owner). */
  close(): void;
}

function listen(server: net.Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve((server.address() as AddressInfo).port);
    });
  });
}

/**
 * Serves `server` on 127.0.0.1:`port`; with `delayMs` above 0 the server
 * listens on a free loopback port behind a relay on `port` that holds its
 * answers.
 */
export async function listenWithDelay(server: http.Server, port: number, delayMs: number): Promise<Listening> {
  if (delayMs <= 0) return { port: await listen(server, port), close: () => {} };

  const innerPort = await listen(server, 0);
  const connections = new Set<net.Socket>();
  const relay = net.createServer((client) => {
    const upstream = net.connect(innerPort, '127.0.0.1');
    connections.add(client).add(upstream);
    const later = (action: () => void) => setTimeout(action, delayMs);
    client.setNoDelay(true);
    upstream.setNoDelay(true);
    client.pipe(upstream);
    // Timers of one duration fire in the order they were set: chunks keep their order.
    upstream.on('data', (chunk) => later(() => client.writable && client.write(chunk)));
    let answered = false;
    upstream.on('end', () => {
      answered = true;
      later(() => client.end());
    });
    // A server connection cut without an end cuts the client's too, after what came before it.
    upstream.on('close', () => answered || later(() => client.destroy()));
    client.on('close', () => upstream.destroy());
    for (const socket of [client, upstream]) {
      socket.on('error', () => {}); // a peer gone away; 'close' follows and ends the other side
      socket.on('close', () => connections.delete(socket));
    }
  });
  try {
    const outerPort = await listen(relay, port);
    return {
      port: outerPort,
      close: () => {
        relay.close();
        for (const socket of connections) socket.destroy();
      },
    };
  } catch (error) {
    server.close();
    throw error;
  }
}
