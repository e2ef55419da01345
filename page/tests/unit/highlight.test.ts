import { describe, expect, it } from 'vitest';
import { HIGHLIGHT_LIMIT, highlight } from '../../modules/highlight';
import { highlight as referenceHighlight } from './highlight-reference';

const k = (kind: string, html: string) => `<span class="token ${kind}">${html}</span>`;

describe('highlight', () => {
  it.each([
    [
      'javascript: keyword, number, line comment; string on the next line',
      'const x = 42; // the answer\nlet s = "hi";',
      'javascript',
      `${k('keyword', 'const')} x = ${k('number', '42')}; ${k('comment', '// the answer')}\n${k('keyword', 'let')} s = ${k('string', '"hi"')};`,
    ],
    [
      'absent language reads as javascript; a comment opener in a string starts a comment',
      'fetch("http://x") /* a */',
      undefined,
      `fetch("http:${k('comment', '//x") /* a */')}`,
    ],
    [
      'python: a hash inside a string starts a comment; capitalised keywords take the type colour too',
      "s = 'a # b'\nif x is None: print(True)",
      'python',
      `s = 'a ${k('comment', "# b'")}\n${k('keyword', 'if')} x is ${k('keyword', k('type', 'None'))}: ${k('keyword', 'print')}(${k('keyword', k('type', 'True'))})`,
    ],
    [
      'python: triple-quoted strings span lines, shortest match',
      '"""a\nb""" + """c"""',
      'python',
      `${k('string', '"""a\nb"""')} + ${k('string', '"""c"""')}`,
    ],
    [
      'html: tag spans keep the bracket and slash, attribute spans the space and equals sign',
      '<a href="x">Hi</a><!-- c -->',
      'html',
      `${k('keyword', '&lt;a')}${k('property', ' href=')}${k('string', '"x"')}&gt;${k('type', 'Hi')}${k('keyword', '&lt;/a')}&gt;${k('comment', '&lt;!-- c --&gt;')}`,
    ],
    [
      'a language without keywords: comments, strings, numbers and capitalised words only',
      'func main() { var X = "s" // c\n return 1_000.5 }',
      'go',
      `func main() { var ${k('type', 'X')} = ${k('string', '"s"')} ${k('comment', '// c')}\n return ${k('number', '1_000.5')} }`,
    ],
    [
      'css: at-rules at a line start, block comments, words inside longer names',
      '@media x { color: red; } /* note */',
      'css',
      `${k('keyword', '@media')} x { ${k('keyword', 'color')}: red; } ${k('comment', '/* note */')}`,
    ],
    [
      'shell: hash comments, keywords as whole words only',
      'echo "$HOME" # where\nechoes',
      'shell',
      `${k('keyword', 'echo')} ${k('string', '"$HOME"')} ${k('comment', '# where')}\nechoes`,
    ],
    [
      'rust: Self is a keyword in the type colour; self is a keyword only',
      'impl Self { fn f(&self) {} }',
      'rust',
      `${k('keyword', 'impl')} ${k('keyword', k('type', 'Self'))} { ${k('keyword', 'fn')} f(&amp;${k('keyword', 'self')}) {} }`,
    ],
    ['escapes markup and expands tabs; keywords are case-sensitive', '\tIf<b>&', 'typescript', `  ${k('type', 'If')}&lt;b&gt;&amp;`],
    ['an empty snippet keeps one line', '', 'python', '&nbsp;'],
    ['a string cannot swallow a protected comment', '"a // b"\nx = "c"', 'javascript', `"a ${k('comment', '// b"')}\nx = ${k('string', '"c"')}`],
  ])('%s', (_, code, language, expected) => {
    expect(highlight(code, language)).toBe(expected);
  });

  it('never loses or adds text, whatever the input and language', () => {
    // Characters that matter to some pass, plus private-use ones a marker could be made of.
    const alphabet = [...'abAZ_09 .\t\n#/*"\'`\\<>&=-:!@{}()', '\ue000', '\ue001', '\ue00a', '\uf8ff', 'é', '😀'];
    const languages = ['javascript', 'typescript', 'python', 'rust', 'html', 'css', 'shell', 'go', undefined];
    let seed = 12345;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const decode = (html: string) =>
      html
        .replace(/<span class="token (keyword|string|comment|number|type|property)">|<\/span>/g, '')
        .replace(/&lt;/g, '<')
        .replace(/&gt;/g, '>')
        .replace(/&amp;/g, '&');
    for (let round = 0; round < 3000; round++) {
      const length = 1 + random(60);
      let code = '';
      for (let i = 0; i < length; i++) code += alphabet[random(alphabet.length)];
      const language = languages[round % languages.length];
      const html = highlight(code, language);
      expect(html).not.toMatch(/<(?!\/?span)/);
      expect(decode(html), JSON.stringify({ code, language })).toBe(code.replace(/\t/g, '  '));
    }
  });

  it('agrees with the passes written as regular expressions, unclosed and nested openers included', () => {
    // Dense in openers and closers, so that spans start, fail and nest often.
    const alphabet = [...'a Z1_ \n\\"\'`#/*<!->=', '"""', "'''", '<!--', '-->', '/*', '*/', '\ue000'];
    const languages = ['javascript', 'python', 'html', 'css', 'shell', 'rust'];
    let seed = 777;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    for (let round = 0; round < 6000; round++) {
      let code = '';
      for (let i = 1 + random(40); i > 0; i--) code += alphabet[random(alphabet.length)];
      const language = languages[round % languages.length];
      expect(highlight(code, language), JSON.stringify({ code, language })).toBe(referenceHighlight(code, language));
    }
  });

  it('shows a snippet past the limit uncoloured but whole', () => {
    const line = 'const a = "<b>"; // 1\t\n';
    const code = line.repeat(Math.ceil((HIGHLIGHT_LIMIT + 1) / line.length));
    expect(highlight(code, 'javascript')).toBe(code.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\t/g, '  '));
    expect(highlight(code.slice(0, HIGHLIGHT_LIMIT), 'javascript')).toContain('<span class="token keyword">const</span>');
  });
});
