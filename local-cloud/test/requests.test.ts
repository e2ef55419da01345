// What a hostile client can send, on raw sockets: nothing may stop the server,
// and only this machine's own names and allowed pages get anywhere.
import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { startTestCloud, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
// An origin named in the settings, beside the page address (port 4173 by default).
const EXTRA_ORIGIN = 'http://127.0.0.1:5999';
// A relay (the tests' fault relay) that forwards this port to the server.
const RELAY_PORT = 5998;
before(async () => {
  cloud = await startTestCloud({
    env: { TVR_CLOUD_ORIGINS: ` ${EXTRA_ORIGIN}/ , app://other-shell`, TVR_CLOUD_RELAY_PORT: String(RELAY_PORT) },
  });
});
after(async () => {
  await cloud.stop();
});

/** Sends raw bytes and returns the status line and body of whatever comes back before the socket closes. */
function exchange(bytes: string): Promise<{ status: number; body: string; head: string }> {
  return new Promise((resolve, reject) => {
    const socket = net.connect(cloud.port, '127.0.0.1', () => socket.write(bytes));
    let data = '';
    socket.setTimeout(5000, () => socket.destroy(new Error(`no answer to ${JSON.stringify(bytes.slice(0, 60))}`)));
    socket.on('data', (chunk) => (data += chunk));
    socket.on('error', reject);
    socket.on('close', () => {
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(data)?.[1] ?? 0);
      const split = data.indexOf('\r\n\r\n');
      resolve({ status, head: data.slice(0, split).toLowerCase(), body: data.slice(split + 4) });
    });
  });
}

function request(
  method: string,
  target: string,
  headers: Record<string, string> = {},
  body = '',
): Promise<{ status: number; body: string; head: string }> {
  const all = { Host: `127.0.0.1:${cloud.port}`, Connection: 'close', 'Content-Length': String(Buffer.byteLength(body)), ...headers };
  const lines = Object.entries(all).map(([name, value]) => `${name}: ${value}`);
  return exchange(`${method} ${target} HTTP/1.1\r\n${lines.join('\r\n')}\r\n\r\n${body}`);
}

const upgrade = { Upgrade: 'websocket', Connection: 'Upgrade', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
const sendOobCode = '/identitytoolkit.googleapis.com/v1/accounts:sendOobCode?key=demo-api-key';
const linkRequest = JSON.stringify({
  requestType: 'EMAIL_SIGNIN',
  email: 'student@tavrel.test',
  continueUrl: 'http://127.0.0.1:4173/',
  canHandleCodeInApp: true,
});

async function mailCount(): Promise<number> {
  return JSON.parse((await request('GET', '/mailbox.json')).body).length;
}

test('malformed requests get 400 and the server keeps serving', async () => {
  const cases: Array<[string, () => Promise<{ status: number; body: string }>]> = [
    ['unparsable target', () => request('GET', '//[')],
    ['unparsable upgrade target', () => request('GET', '//[', upgrade)],
    ['null body to an auth call', () => request('POST', sendOobCode, { 'Content-Type': 'application/json' }, 'null')],
    ['null body to a callable', () => request('POST', '/demo-tavrel/us-central1/getStudentAccess', {}, 'null')],
    ['null body to a Firestore commit', () => request('POST', '/v1/projects/demo-tavrel/databases/(default)/documents:commit', {}, 'null')],
    ['bad percent-encoding in a document path', () => request('GET', '/v1/projects/demo-tavrel/databases/(default)/documents/courses/%E0%A4%A')],
  ];
  for (const [name, send] of cases) {
    const answer = await send();
    assert.equal(answer.status, 400, `${name}: ${answer.body}`);
    if (answer.body) assert.doesNotThrow(() => JSON.parse(answer.body), `${name}: the error body is JSON`);
  }
  assert.equal((await request('GET', '/mailbox.json')).status, 200);
  assert.doesNotMatch(cloud.output(), /Internal error|failed:/);
});

test('only its own host names are answered, so a rebound DNS name reads nothing', async () => {
  const cases: Array<[string, number]> = [
    [`127.0.0.1:${cloud.port}`, 200],
    [`localhost:${cloud.port}`, 200],
    [`LOCALHOST:${cloud.port}`, 200],
    [`attacker.example:${cloud.port}`, 403],
    [`127.0.0.1:${RELAY_PORT}`, 200],
    [`127.0.0.1:${cloud.port + 1}`, 403],
    ['127.0.0.1', 403],
  ];
  for (const [host, status] of cases) {
    assert.equal((await request('GET', '/mailbox.json', { Host: host })).status, status, host);
  }
  const socket = await request('GET', '/.ws?ns=demo-tavrel-default-rtdb&v=5', { ...upgrade, Host: `attacker.example:${cloud.port}` });
  assert.equal(socket.status, 403, 'the database socket too');
});

test('pages that are not allowed cannot change anything, even with a plain form post', async () => {
  const before = await mailCount();
  for (const origin of ['http://attacker.example', 'null', `http://attacker.example:${cloud.port}`]) {
    const answer = await request('POST', sendOobCode, { Origin: origin, 'Content-Type': 'text/plain' }, linkRequest);
    assert.equal(answer.status, 403, origin);
  }
  assert.equal(await mailCount(), before, 'no link was mailed');

  const allowed = await request('POST', sendOobCode, { Origin: 'http://127.0.0.1:4173', 'Content-Type': 'text/plain' }, linkRequest);
  assert.equal(allowed.status, 200, allowed.body);
  assert.equal(await mailCount(), before + 1);
});

test('only the page\'s own origins may read answers, and never from the mailbox, the relay page or the consoles', async () => {
  const devServer = 'http://127.0.0.1:3000'; // a student's own web server
  const signIn = '/identitytoolkit.googleapis.com/v1/accounts:signInWithEmailLink?key=demo-api-key';
  const refusal = JSON.stringify({ email: 'student@tavrel.test', oobCode: 'not-a-code' });
  const lookup = '/identitytoolkit.googleapis.com/v1/accounts:lookup?key=demo-api-key';
  const pages = ['/mailbox.json', '/mailbox', '/auth-relay', '/instructor', '/admin/courses'];
  // [origin, method, path, body, status, may read the answer]
  const cases: Array<[string, string, string, string, number, boolean]> = [
    ...pages.map((path): [string, string, string, string, number, boolean] => [devServer, 'GET', path, '', 0, false]),
    [devServer, 'POST', signIn, refusal, 403, false],
    [devServer, 'POST', lookup, '{}', 403, false],
    ['http://localhost:3000', 'POST', signIn, refusal, 403, false],
    [devServer, 'GET', '/', '', 200, false],
    ...pages.map((path): [string, string, string, string, number, boolean] => ['http://127.0.0.1:4173', 'GET', path, '', 0, false]),
    ['http://127.0.0.1:4173', 'POST', signIn, refusal, 400, true],
    ['app://localhost', 'POST', signIn, refusal, 400, true],
    [EXTRA_ORIGIN, 'POST', signIn, refusal, 400, true],
    ['app://other-shell', 'GET', '/', '', 200, true],
  ];
  for (const [origin, method, path, body, status, readable] of cases) {
    const answer = await request(method, path, { Origin: origin, 'Content-Type': 'text/plain' }, body);
    const name = `${method} ${path} from ${origin}`;
    if (status) assert.equal(answer.status, status, `${name}: ${answer.body}`);
    assert.equal(answer.head.includes('access-control-allow-origin'), readable, `${name}: ${answer.head}`);
    if (readable) assert.match(answer.head, new RegExp(`access-control-allow-origin: ${origin.replace(/[/.]/g, '\\$&')}\r`));
  }

  const preflight = (origin: string, path: string) =>
    request('OPTIONS', path, { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type' });
  assert.equal((await preflight(devServer, signIn)).status, 403);
  assert.equal((await preflight('http://127.0.0.1:4173', signIn)).status, 204);
  assert.equal((await preflight('http://127.0.0.1:4173', '/mailbox.json')).status, 403, 'the mailbox answers no page');

  const database = await request('GET', '/.ws?ns=demo-tavrel-default-rtdb&v=5', { ...upgrade, Origin: devServer });
  assert.equal(database.status, 403, 'nor may it open the database socket');
});
