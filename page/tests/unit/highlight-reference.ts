// The highlighter written as its passes are specified: one regular expression
// a pass. Backtracking makes it quadratic on unclosed openers, so the app uses
// a scanner instead; tests check the two agree.

export type TokenKind = 'keyword' | 'string' | 'comment' | 'number' | 'type' | 'property';

const KEYWORDS: Record<string, readonly string[]> = {
  javascript: ['async', 'await', 'break', 'case', 'catch', 'class', 'const', 'default', 'else', 'export', 'extends', 'finally', 'for', 'function', 'if', 'import', 'let', 'new', 'return', 'switch', 'throw', 'try', 'while'],
  typescript: ['as', 'async', 'await', 'break', 'case', 'catch', 'class', 'const', 'default', 'else', 'enum', 'export', 'extends', 'finally', 'for', 'function', 'if', 'implements', 'import', 'interface', 'let', 'new', 'private', 'public', 'readonly', 'return', 'switch', 'throw', 'try', 'type', 'while'],
  python: ['and', 'as', 'class', 'def', 'elif', 'else', 'False', 'for', 'from', 'if', 'import', 'in', 'None', 'not', 'or', 'print', 'return', 'True', 'while'],
  rust: ['async', 'await', 'const', 'enum', 'fn', 'for', 'if', 'impl', 'let', 'loop', 'match', 'mod', 'mut', 'pub', 'return', 'Self', 'self', 'struct', 'trait', 'use', 'where', 'while'],
  css: ['@media', '@supports', 'display', 'flex', 'grid', 'padding', 'margin', 'color', 'background', 'border'],
  shell: ['cd', 'chmod', 'echo', 'export', 'if', 'fi', 'for', 'git', 'ls', 'mkdir', 'node', 'npm', 'pnpm', 'printf', 'pwd', 'while'],
};

type Pass = [RegExp, TokenKind];

/**
 * The protection passes of a language, in order. `m` is the character class
 * body of the markers that earlier passes leave behind; no pattern may match
 * across one, so a protected span is never swallowed by a later one.
 */
function protectionPasses(language: string, m: string): Pass[] {
  const any = `[^${m}]`; // any character, line ends included
  const line = `[^\n\r\u2028\u2029${m}]`; // any character up to the line end
  // Strings with backslash escapes; they may run across line ends.
  const quoted = (quote: string) => `${quote}(?:\\[^${m}]|[^${quote}\\${m}])*${quote}`;
  const strings = (alternatives: string[]): Pass => [new RegExp(alternatives.join('|'), 'g'), 'string'];
  const lineComment = (opener: string): Pass => [new RegExp(`${opener}${line}*`, 'g'), 'comment'];
  const block: Pass = [new RegExp(`/\\*${any}*?\\*/`, 'g'), 'comment'];
  const common = strings([quoted('`'), quoted('"'), quoted("'")]);

  switch (language) {
    case 'html':
      // The text is already escaped, hence "&lt;" and "&gt;".
      return [
        [new RegExp(`&lt;!--${any}*?--&gt;`, 'g'), 'comment'],
        [/&lt;\/?[A-Za-z][\w:-]*/g, 'keyword'],
        [/\s[A-Za-z:-]+=/g, 'property'],
        strings([quoted('"'), quoted("'")]),
      ];
    case 'python':
      return [
        lineComment('#'),
        strings([`"""${any}*?"""`, `\x27\x27\x27${any}*?\x27\x27\x27`, quoted('"'), quoted("'")]),
      ];
    case 'shell':
      return [lineComment('#'), common];
    case 'css':
      return [block, common];
    default:
      return [lineComment('//'), block, common];
  }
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
  for (const char of text) {
    const code = char.codePointAt(0)!;
    if (code >= 0xe000 && code <= 0xf8ff) used.add(code);
  }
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

/** HTML for `code` coloured as `language` (JavaScript when absent). */
export function highlight(code: string, language?: string | null): string {
  const lang = language ?? 'javascript';
  let text = escapeHtml(typeof code === 'string' ? code : '').replace(/\t/g, '  ');

  const { open, digit0 } = markerAlphabet(text);
  const markerClass = `${open}-${String.fromCharCode(digit0 + 9)}`;
  const encode = (index: number) =>
    open +
    String(index)
      .split('')
      .map((digit) => String.fromCharCode(digit0 + Number(digit)))
      .join('') +
    open;
  const protectedSpans: string[] = [];
  for (const [pattern, kind] of protectionPasses(lang, markerClass)) {
    text = text.replace(pattern, (match) => {
      protectedSpans.push(span(kind, match));
      return encode(protectedSpans.length - 1);
    });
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
