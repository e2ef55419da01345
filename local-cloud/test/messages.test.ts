import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startTestCloud, type TestCloud } from './support/cloud.ts';

let cloud: TestCloud;
before(async () => {
  cloud = await startTestCloud();
});
after(() => cloud.stop());

const instruction =
  "You are a helpful TA assistant for a live coding course. Answer questions concisely and helpfully, scoped to the lesson content below. If you don't know something or it's outside the lesson scope, say so and suggest asking the instructor.\n\n";

/** The request the desktop host sends for a question. */
function hostRequest(overrides: Record<string, unknown> = {}) {
  return {
    max_tokens: 1024,
    messages: [
      { content: 'What is a variable?', role: 'user' },
      { content: 'A name for a value.', role: 'assistant' },
      { content: 'How do I loop over a list?', role: 'user' },
    ],
    model: 'claude-haiku-4-5-20251001',
    system: `${instruction}Course: Python from Zero\nLesson: Loops\nWorking directory: /home/kid`,
    ...overrides,
  };
}

async function post(body: unknown, headers: Record<string, string> = { 'x-api-key': 'anything', 'anthropic-version': '2023-06-01' }) {
  const response = await fetch(`${cloud.url}/v1/messages`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', accept: '*/*', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: response.status, json: await response.json() };
}

test('answers in the Messages API format with a labelled offline answer from the context and question', async () => {
  const { status, json } = await post(hostRequest());
  assert.equal(status, 200);
  assert.equal(json.type, 'message');
  assert.equal(json.role, 'assistant');
  assert.equal(json.model, 'claude-haiku-4-5-20251001');
  assert.equal(json.content[0].type, 'text');
  const text: string = json.content[0].text;
  assert.match(text, /^\[Offline teaching assistant/);
  assert.match(text, /How do I loop over a list\?/);
  assert.match(text, /Lesson: Loops/);
  assert.ok(!text.includes('helpful TA assistant'), 'the instruction text is not echoed');
});

test('a missing key header gets 401 with a JSON error', async () => {
  const { status, json } = await post(hostRequest(), { 'anthropic-version': '2023-06-01' });
  assert.equal(status, 401);
  assert.equal(json.type, 'error');
  assert.equal(json.error.type, 'authentication_error');
});

test('requests without the Messages API shape get 400 with a JSON error', async () => {
  const cases: Array<[string, unknown]> = [
    ['not JSON', '{'],
    ['no model', hostRequest({ model: undefined })],
    ['no max_tokens', hostRequest({ max_tokens: undefined })],
    ['empty messages', hostRequest({ messages: [] })],
    ['bad role', hostRequest({ messages: [{ role: 'system', content: 'x' }] })],
    ['last message not from the user', hostRequest({ messages: [{ role: 'assistant', content: 'x' }] })],
    ['content not text', hostRequest({ messages: [{ role: 'user', content: 5 }] })],
  ];
  for (const [name, body] of cases) {
    const { status, json } = await post(body);
    assert.equal(status, 400, name);
    assert.equal(json.error.type, 'invalid_request_error', name);
  }
});
