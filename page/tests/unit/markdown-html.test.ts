import { describe, expect, it } from 'vitest';
import { marked } from 'marked';
import DOMPurify from 'dompurify';
import hostileMarkdown from '../support/hostile-markdown.json';
import { MARKDOWN_ATTRIBUTES, MARKDOWN_ELEMENTS, renderMarkdown, type ImagePolicy } from '../../components/markdown-html';

const parse = (html: string) => {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder;
};

// What the renderer itself adds: the attributes of links that open outside the app.
const OWN_ATTRIBUTES = ['target', 'rel', 'class'];

/** Every element and attribute in `html` that the allow-list does not name. */
function outsideAllowList(html: string): string[] {
  const found: string[] = [];
  for (const element of parse(html).querySelectorAll('*')) {
    const name = element.localName;
    if (!(MARKDOWN_ELEMENTS as readonly string[]).includes(name)) found.push(name);
    for (const attribute of element.getAttributeNames()) {
      if (!(MARKDOWN_ATTRIBUTES as readonly string[]).includes(attribute) && !(name === 'a' && OWN_ATTRIBUTES.includes(attribute)))
        found.push(`${name}[${attribute}]`);
    }
    if (element.hasAttribute('class') && element.getAttribute('class') !== 'markdown-image-link') found.push(`${name}.class`);
  }
  return found;
}

// Hostile content as it arrives in step instructions or in an answer.
const HOSTILE = hostileMarkdown as Array<[string, string]>;

describe('renderMarkdown', () => {
  it.each(HOSTILE)('%s: only allowed markup is left, in answers and in instructions', (_, text) => {
    for (const images of ['link', 'https'] as ImagePolicy[]) {
      const html = renderMarkdown(text, images);
      expect(outsideAllowList(html), html).toEqual([]);
      const out = parse(html);
      // Links that remain are web links that open outside the app.
      for (const link of out.querySelectorAll('a')) {
        expect(link.getAttribute('href'), html).toMatch(/^https?:\/\//);
        expect([link.target, link.rel]).toEqual(['_blank', 'noopener noreferrer']);
        expect(link.querySelector('a')).toBeNull();
      }
      // Only instructions load images, and only from https addresses.
      const sources = [...out.querySelectorAll('img')].map((image) => image.getAttribute('src'));
      if (images === 'link') expect(sources).toEqual([]);
      else for (const source of sources) expect(source).toMatch(/^https:\/\//);
    }
  });

  it('keeps the words of links it disarms, and labels images in answers with their host', () => {
    expect(renderMarkdown('[next](lesson-2) and [run](javascript:x) and [docs](https://docs.example/a?b=1 "Docs")')).toBe(
      '<p>next and run and <a href="https://docs.example/a?b=1" target="_blank" rel="noopener noreferrer" title="Docs">docs</a></p>\n',
    );
    const image = '![chart](https://collector.example/?d=secret)';
    expect(renderMarkdown(image, 'link')).toBe(
      '<p><a href="https://collector.example/?d=secret" target="_blank" rel="noopener noreferrer" class="markdown-image-link" title="chart">Image: collector.example</a></p>\n',
    );
    expect(renderMarkdown(image, 'https')).toBe('<p><img src="https://collector.example/?d=secret" alt="chart"></p>\n');
    // A linked image keeps its link; the image becomes its label inside it.
    expect(renderMarkdown('[![badge](https://img.example/b.svg)](https://ok.example/)', 'link')).toBe(
      '<p><a href="https://ok.example/" target="_blank" rel="noopener noreferrer">Image: img.example</a></p>\n',
    );
    // An image that is no web address is its description.
    expect(renderMarkdown('![a cat](cat.png)', 'https')).toBe('<p>a cat</p>\n');
    expect(renderMarkdown('- [x] done\n- [ ] to do')).toBe('<ul>\n<li>☑ done</li>\n<li>☐ to do</li>\n</ul>\n');
  });

  it('renders ordinary Markdown as the default sanitiser did, links aside', () => {
    const ordinary = [
      '# Title\n\nFirst line\nsecond line with `code`, **bold**, *em* and ~~gone~~.',
      '1. one\n2. two\n\n3. three\n\n- a\n  - nested\n\n> quoted\n\n---',
      '```python\nprint("<b>hi</b>")\n```\n\n    indented code',
      '| left | centre | right |\n|:--|:-:|--:|\n| 1 | 2 | 3 |',
      'See [the docs](https://docs.example/) or https://www.example.com/a now.',
    ];
    for (const text of ordinary) {
      // A code block's language class had no rule to match, so losing it changes nothing seen.
      const before = DOMPurify.sanitize(marked.parse(text, { async: false }), { FORBID_TAGS: ['style'] }).replace(
        / class="language-\w+"/g,
        '',
      );
      const now = renderMarkdown(text, 'https').replace(/ target="_blank" rel="noopener noreferrer"/g, '');
      expect(now).toBe(before);
    }
  });
});
