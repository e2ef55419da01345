// The code snippet panel's small highlighter: a few regular-expression passes
// per language producing spans of class "token" plus one kind class. Course
// content is untrusted, so the text is escaped before any span is added and
// only spans of our own making reach the output.

export type TokenKind = 'keyword' | 'string' | 'comment' | 'number' | 'type' | 'property';

const KEYWORDS: Record<string, readonly string[]> = {
  javascript: ['async', 'await', 'break', 'case', 'catch', 'class', 'const', 'default', 'else', 'export', 'extends', 'finally', 'for', 'function', 'if', 'import', 'let', 'new', 'return', 'switch', 'throw', 'try', 'while'],
  typescript: ['as', 'async', 'await', 'break', 'case', 'catch', 'class', 'const', 'default', 'else', 'enum', 'export', 'extends', 'finally', 'for', 'function', 'if', 'implements', 'import', 'interface', 'let', 'new', 'private', 'public', 'readonly', 'return', 'switch', 'throw', 'try', 'type', 'while'],
  python: ['and', 'as', 'class', 'def', 'elif', 'else', 'False', 'for', 'from', 'if', 'import', 'in', 'None', 'not', 'or', 'print', 'return', 'True', 'while'],
  rust: ['async', 'await', 'const', 'enum', 'fn', 'for', 'if', 'impl', 'let', 'loop', 'match', 'mod', 'mut', 'pub', 'return', 'Self', 'self', 'struct', 'trait', 'use', 'where', 'while'],
  css: ['@media', '@supports', 'display', 'flex', 'grid', 'padding', 'margin', 'color', 'background', 'border'],
  shell: ['cd', 'chmod', 'echo', 'export', 'if', 'fi', 'for', 'git', 'ls', 'mkdir', 'node', 'npm', 'pnpm', 'printf', 'pwd', 'while'],
};

/**
 * One kind of protected span. `match` answers where a span starting at `at`
 * ends, or -1. Each is built for one pass over one text and remembers what
 * it has learnt, so that a whole pass reads the text a bounded number of
 * times: the highlighter must stay linear for any snippet (an unclosed
 * comment opener repeated over a megabyte would cost a backtracking pattern
 * quadratic time).
 */
interface Rule {
  kind: TokenKind;
  /** The characters a span can start with, as the body of a character class. */
  starts: string;
  match(at: number): number;
}

/** What the rules of one pass share: the text and where its markers are. */
class PassText {
  private markerAt = -1;
  constructor(
    readonly text: string,
    private readonly markerOpen: string,
    private readonly isMarker: (code: number) => boolean,
  ) {}

  /**
   * Where the marker-free stretch holding `from` ends. No span crosses a
   * marker, so a protected span is never swallowed by a later one. Asked
   * with positions that never go back, so the text is read once.
   */
  stretchEnd(from: number): number {
    if (this.markerAt < from) {
      const found = this.text.indexOf(this.markerOpen, from);
      this.markerAt = found < 0 ? this.text.length : found;
    }
    return this.markerAt;
  }

  marker(index: number): boolean {
    return index < this.text.length && this.isMarker(this.text.charCodeAt(index));
  }

  /** The next `needle` at or after `from`, for positions that never go back. */
  finder(needle: string): (from: number) => number {
    let found = -1;
    return (from) => {
      if (found !== Infinity && found < from) {
        const next = this.text.indexOf(needle, from);
        found = next < 0 ? Infinity : next;
      }
      return found;
    };
  }
}

const LINE_END = /[\n\r\u2028\u2029]/g;
const WHITE_SPACE = /\s/;
const TAG_NAME_START = /[A-Za-z]/;
const TAG_NAME = /[\w:-]/;
const ATTRIBUTE_NAME = /[A-Za-z:-]/;

/** `char` written for a character class. */
const classChar = (char: string) => char.replace(/[\\\]^-]/g, '\\$&').replace('/', '\\/');

/** `opener` through the end of its line. */
function lineComment(t: PassText, opener: string): Rule {
  return {
    kind: 'comment',
    starts: classChar(opener[0]),
    match(at) {
      if (!t.text.startsWith(opener, at)) return -1;
      LINE_END.lastIndex = at + opener.length;
      const lineEnd = LINE_END.exec(t.text)?.index ?? t.text.length;
      return Math.min(lineEnd, t.stretchEnd(at));
    },
  };
}

/** `opener` through the nearest following `closer`, across lines. */
function delimited(t: PassText, opener: string, closer: string, kind: TokenKind): Rule {
  const nextCloser = t.finder(closer);
  // Where an opener failed there is no closer before the stretch ends, so
  // every later opener of that stretch fails too.
  let failedUntil = -1;
  return {
    kind,
    starts: classChar(opener[0]),
    match(at) {
      if (at < failedUntil || !t.text.startsWith(opener, at)) return -1;
      const close = nextCloser(at + opener.length);
      const stretchEnd = t.stretchEnd(at);
      if (close + closer.length <= stretchEnd) return close + closer.length;
      failedUntil = stretchEnd;
      return -1;
    },
  };
}

/** A string in `quote`s in which a backslash escapes the next character; it may run across lines. */
function quoted(t: PassText, quote: string): Rule {
  // A later opener of a failed stretch reads the same characters from the
  // same escape alignment (an escaped quote is the only quote it can start
  // on), so it fails too.
  let failedUntil = -1;
  return {
    kind: 'string',
    starts: classChar(quote),
    match(at) {
      if (at < failedUntil || t.text[at] !== quote) return -1;
      for (let i = at + 1; i < t.text.length && !t.marker(i); i++) {
        const char = t.text[i];
        if (char === quote) return i + 1;
        if (char === '\\') {
          if (i + 1 >= t.text.length || t.marker(i + 1)) break;
          i++;
        }
      }
      failedUntil = t.stretchEnd(at);
      return -1;
    },
  };
}

/** "&lt;", an optional "/", and a tag name (the text is already escaped). */
function tagOpener(t: PassText): Rule {
  return {
    kind: 'keyword',
    starts: '&',
    match(at) {
      if (!t.text.startsWith('&lt;', at)) return -1;
      let end = at + 4;
      if (t.text[end] === '/') end++;
      if (end >= t.text.length || !TAG_NAME_START.test(t.text[end])) return -1;
      end++;
      while (end < t.text.length && TAG_NAME.test(t.text[end])) end++;
      return end;
    },
  };
}

/** One white-space character, an attribute name and "=". */
function attributeName(t: PassText): Rule {
  return {
    kind: 'property',
    starts: '\\s',
    match(at) {
      if (at >= t.text.length || !WHITE_SPACE.test(t.text[at]) || t.marker(at)) return -1;
      let end = at + 1;
      while (end < t.text.length && ATTRIBUTE_NAME.test(t.text[end])) end++;
      return end > at + 1 && t.text[end] === '=' ? end + 1 : -1;
    },
  };
}

type Pass = (t: PassText) => Rule[];

/** The protection passes of a language, in order; the rules of one pass are alternatives, tried in order. */
function protectionPasses(language: string): Pass[] {
  const strings = (t: PassText) => [quoted(t, '`'), quoted(t, '"'), quoted(t, "'")];
  const blockComment = (t: PassText) => [delimited(t, '/*', '*/', 'comment')];
  switch (language) {
    case 'html':
      return [
        (t) => [delimited(t, '&lt;!--', '--&gt;', 'comment')],
        (t) => [tagOpener(t)],
        (t) => [attributeName(t)],
        (t) => [quoted(t, '"'), quoted(t, "'")],
      ];
    case 'python':
      return [
        (t) => [lineComment(t, '#')],
        (t) => [delimited(t, '"""', '"""', 'string'), delimited(t, "'''", "'''", 'string'), quoted(t, '"'), quoted(t, "'")],
      ];
    case 'shell':
      return [(t) => [lineComment(t, '#')], strings];
    case 'css':
      return [blockComment, strings];
    default:
      return [(t) => [lineComment(t, '//')], blockComment, strings];
  }
}

/** Runs one pass: every match, left to right and not overlapping, goes through `protect`. */
function runPass(t: PassText, rules: Rule[], protect: (kind: TokenKind, html: string) => string): string {
  const { text } = t;
  // Only where some rule can start is each rule asked; the engine finds those places.
  const candidates = new RegExp(`[${rules.map((rule) => rule.starts).join('')}]`, 'g');
  let out = '';
  let copied = 0;
  for (;;) {
    const candidate = candidates.exec(text);
    if (!candidate) break;
    const at = candidate.index;
    for (const rule of rules) {
      const end = rule.match(at);
      if (end >= 0) {
        out += text.slice(copied, at) + protect(rule.kind, text.slice(at, end));
        copied = candidates.lastIndex = end;
        break;
      }
    }
  }
  return out + text.slice(copied);
}

const keywordPatterns = new Map<string, RegExp>();

// A listed word counts only where it is not part of a longer word. Written
// with look-arounds instead of \b so that CSS's "@media" matches at a line start.
function keywordPattern(language: string): RegExp | null {
  const words = KEYWORDS[language];
  if (!words) return null;
  let pattern = keywordPatterns.get(language);
  if (!pattern) {
    const alternatives = words.map((word) => word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|');
    pattern = new RegExp(`(?<!\\w)(?:${alternatives})(?!\\w)`, 'g');
    keywordPatterns.set(language, pattern);
  }
  return pattern;
}

const NUMBER = /\b\d[\d_]*(?:\.\d+)?\b/g;
const TYPE = /\b[A-Z]\w*/g;

const span = (kind: TokenKind, html: string) => `<span class="token ${kind}">${html}</span>`;

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * Picks two private-use characters that do not occur in the text, to build
 * markers for protected spans. Markers hold no word character, digit, quote,
 * slash, hash or angle bracket, so no later pass can match inside one, and a
 * text cannot forge one since it never contains the marker characters.
 */
function markerAlphabet(text: string): { open: string; digit0: number } {
  const used = new Set<number>();
  for (const char of text.match(/[\ue000-\uf8ff]/g) ?? []) used.add(char.charCodeAt(0));
  // A run of eleven free code points: an opener and ten digits.
  for (let start = 0xe000; start + 10 <= 0xf8ff; start++) {
    let free = true;
    for (let code = start; code <= start + 10; code++) {
      if (used.has(code)) {
        free = false;
        start = code;
        break;
      }
    }
    if (free) return { open: String.fromCharCode(start), digit0: start + 1 };
  }
  // Unreachable for any text shorter than the private-use area.
  throw new Error('No free marker characters');
}

/**
 * Snippets longer than this (in UTF-16 units) are shown uncoloured. Colouring
 * is linear, but a long snippet makes a span every few characters, which
 * costs the page more than the colours are worth: at this size the passes
 * take tens of milliseconds (bench/highlight/run.ts).
 */
export const HIGHLIGHT_LIMIT = 128 * 1024;

/** HTML for `code` coloured as `language` (JavaScript when absent); past HIGHLIGHT_LIMIT, the text alone. */
export function highlight(code: string, language?: string | null): string {
  const text = typeof code === 'string' ? code : '';
  if (text.length <= HIGHLIGHT_LIMIT) return colourise(text, language);
  return escapeHtml(text).replace(/\t/g, '  ');
}

/** HTML for `code` coloured as `language` (JavaScript when absent), whatever its length. */
export function colourise(code: string, language?: string | null): string {
  const lang = language ?? 'javascript';
  let text = escapeHtml(code).replace(/\t/g, '  ');

  const { open, digit0 } = markerAlphabet(text);
  const isMarker = (code: number) => code >= digit0 - 1 && code <= digit0 + 9;
  const encode = (index: number) =>
    open +
    String(index)
      .split('')
      .map((digit) => String.fromCharCode(digit0 + Number(digit)))
      .join('') +
    open;
  const protectedSpans: string[] = [];
  const protect = (kind: TokenKind, html: string) => {
    protectedSpans.push(span(kind, html));
    return encode(protectedSpans.length - 1);
  };
  for (const pass of protectionPasses(lang)) {
    const passText = new PassText(text, open, isMarker);
    text = runPass(passText, pass(passText), protect);
  }

  const keywords = keywordPattern(lang);
  if (keywords) text = text.replace(keywords, (word) => span('keyword', word));
  text = text.replace(NUMBER, (number) => span('number', number));
  // Runs over the keyword spans too: a capitalised keyword (True, Self) shows in the type colour.
  text = text.replace(TYPE, (word) => span('type', word));

  const markerDigits = `[${String.fromCharCode(digit0)}-${String.fromCharCode(digit0 + 9)}]+`;
  text = text.replace(new RegExp(`${open}(${markerDigits})${open}`, 'g'), (_, digits: string) => {
    const index = Number(
      digits
        .split('')
        .map((char) => char.charCodeAt(0) - digit0)
        .join(''),
    );
    return protectedSpans[index];
  });
  return text === '' ? '&nbsp;' : text;
}
