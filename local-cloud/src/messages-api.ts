import { randomBytes } from 'node:crypto';
import type { IncomingMessage } from 'node:http';
import { HttpError, readBody } from './http-util.ts';

/** The Messages API's error body. */
function apiError(status: number, type: string, message: string): HttpError {
  return new HttpError(status, { type: 'error', error: { type, message } });
}

function textOf(content: unknown): string | null {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return null;
  const texts = content.map((block) => (block && block.type === 'text' && typeof block.text === 'string' ? block.text : null));
  return texts.every((t) => t !== null) ? texts.join('\n') : null;
}

/** Checks the request has the Messages API's shape; returns the system text and the last question. */
function validate(body: any): { model: string; system: string; question: string } {
  if (!body || typeof body !== 'object' || Array.isArray(body)) throw apiError(400, 'invalid_request_error', 'The body must be a JSON object');
  if (typeof body.model !== 'string' || body.model === '') throw apiError(400, 'invalid_request_error', 'model: Field required');
  if (!Number.isInteger(body.max_tokens) || body.max_tokens < 1) {
    throw apiError(400, 'invalid_request_error', 'max_tokens: must be a positive integer');
  }
  if (body.stream === true) throw apiError(400, 'invalid_request_error', 'stream: streaming is not offered by the offline assistant');
  if (!Array.isArray(body.messages) || body.messages.length === 0) {
    throw apiError(400, 'invalid_request_error', 'messages: at least one message is required');
  }
  body.messages.forEach((m: any, i: number) => {
    if (!m || (m.role !== 'user' && m.role !== 'assistant')) {
      throw apiError(400, 'invalid_request_error', `messages.${i}.role: must be "user" or "assistant"`);
    }
    if (textOf(m.content) === null) throw apiError(400, 'invalid_request_error', `messages.${i}.content: must be text`);
  });
  const last = body.messages[body.messages.length - 1];
  if (last.role !== 'user') throw apiError(400, 'invalid_request_error', 'The last message must have the role "user"');
  let system = '';
  if (body.system !== undefined) {
    const text = textOf(body.system);
    if (text === null) throw apiError(400, 'invalid_request_error', 'system: must be text');
    system = text;
  }
  return { model: body.model, system, question: textOf(last.content)! };
}

/** The lesson context: what follows the fixed instruction text, which ends in a blank line. */
function lessonContext(system: string): string {
  const split = system.indexOf('\n\n');
  return (split >= 0 ? system.slice(split + 2) : system).trim();
}

function clip(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

/**
 * Offline stand-in for the teaching-assistant service's `/v1/messages`: it
 * answers in that API's response format with a short, clearly labelled answer
 * built from the lesson context and the question. No model is involved.
 */
export async function handleMessages(req: IncomingMessage): Promise<unknown> {
  if (req.method !== 'POST') throw apiError(405, 'invalid_request_error', 'Use POST');
  const key = req.headers['x-api-key'];
  if (typeof key !== 'string') throw apiError(401, 'authentication_error', 'x-api-key header is required');
  if (typeof req.headers['anthropic-version'] !== 'string') {
    throw apiError(400, 'invalid_request_error', 'anthropic-version header is required');
  }
  let body: unknown;
  try {
    body = JSON.parse(await readBody(req));
  } catch {
    throw apiError(400, 'invalid_request_error', 'The body is not valid JSON');
  }
  const { model, system, question } = validate(body);
  const context = lessonContext(system);
  const text = [
    '[Offline teaching assistant: a canned answer from the local cloud, not a language model.]',
    `You asked: "${clip(question, 200)}"`,
    context ? `Lesson context: ${clip(context, 300)}` : 'No lesson context was given.',
    'Re-read the current step\'s instructions, try the starter code in your terminal, and ask the instructor if you are still stuck.',
  ].join('\n\n');
  return {
    id: `msg_local_${randomBytes(12).toString('hex')}`,
    type: 'message',
    role: 'assistant',
    model,
    content: [{ type: 'text', text }],
    stop_reason: 'end_turn',
    stop_sequence: null,
    usage: { input_tokens: Math.ceil((system.length + question.length) / 4), output_tokens: Math.ceil(text.length / 4) },
  };
}
