// Markdown to HTML for untrusted text: a step's instructions (course
// material) and the assistant's answers, which anything that reaches the
// assistant's context can steer. What comes out is no more than formatted
// text: it cannot run script, draw outside its block, post a form, move the
// app to another route or document, or fetch an address by itself (images
// in answers).
import { marked } from 'marked';
import DOMPurify from 'dompurify';

// marked's shared instance, configured once: a single line break inside a
// paragraph stays a line break. A task list's box becomes a character, since
// no input element is kept.
marked.use({
  breaks: true,
  renderer: {
    checkbox: ({ checked }) => (checked ? '☑ ' : '☐ '),
  },
});

/** The elements Markdown produces, and nothing else. */
export const MARKDOWN_ELEMENTS = [
  'p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'strong', 'em', 'del', 'code', 'pre', 'blockquote',
  'ul', 'ol', 'li', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'a', 'img',
] as const;

/** The attributes those elements need: addresses, texts, a table column's alignment, a list's first number. */
export const MARKDOWN_ATTRIBUTES = ['href', 'src', 'alt', 'title', 'align', 'start'] as const;

/**
 * How images are shown: "https" loads images from https addresses (course
 * material, from the service); "link" never fetches one and shows each as a
 * link the student can open in their browser (the assistant's answers).
 */
export type ImagePolicy = 'https' | 'link';

/** The address as a web address (http or https), or null for anything else, relative ones included. */
export function webAddress(value: string | null): URL | null {
  if (value === null) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

/** A link our own: it opens in the system browser (or a new tab), never in the app's window. */
function outsideLink(url: URL, text: string): HTMLAnchorElement {
  const link = document.createElement('a');
  link.href = url.href;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.textContent = text;
  return link;
}

/** Replaces `element` by its children. */
function unwrap(element: Element): void {
  element.replaceWith(...element.childNodes);
}

/**
 * Links and images after sanitising. A web link stays and opens outside the
 * app; every other link (relative, fragment, script or data addresses,
 * unknown schemes) is reduced to its text, so a click on it does nothing.
 */
function settleLinksAndImages(root: DocumentFragment, images: ImagePolicy): void {
  for (const anchor of [...root.querySelectorAll('a')]) {
    const url = webAddress(anchor.getAttribute('href'));
    if (!url) {
      unwrap(anchor);
      continue;
    }
    const title = anchor.getAttribute('title');
    for (const name of anchor.getAttributeNames()) anchor.removeAttribute(name);
    anchor.href = url.href;
    anchor.target = '_blank';
    anchor.rel = 'noopener noreferrer';
    if (title) anchor.title = title;
  }
  for (const image of [...root.querySelectorAll('img')]) {
    const url = webAddress(image.getAttribute('src'));
    if (url && images === 'https' && url.protocol === 'https:') continue;
    const alt = image.getAttribute('alt') ?? '';
    if (!url) {
      image.replaceWith(alt);
      continue;
    }
    const label = `Image: ${url.hostname}`;
    // Inside a link already (a linked badge): the label alone, since links do not nest.
    if (image.closest('a')) {
      image.replaceWith(label);
      continue;
    }
    const link = outsideLink(url, label);
    link.className = 'markdown-image-link';
    if (alt) link.title = alt;
    image.replaceWith(link);
  }
}

/** Markdown to HTML that holds only the elements and attributes above. */
export function renderMarkdown(text: string, images: ImagePolicy = 'link'): string {
  const html = marked.parse(typeof text === 'string' ? text : '', { async: false });
  const fragment = DOMPurify.sanitize(html, {
    ALLOWED_TAGS: [...MARKDOWN_ELEMENTS],
    ALLOWED_ATTR: [...MARKDOWN_ATTRIBUTES],
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  });
  if (!fragment) return '';
  settleLinksAndImages(fragment, images);
  const holder = document.createElement('div');
  holder.append(fragment);
  return holder.innerHTML;
}
