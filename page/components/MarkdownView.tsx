// A block of Markdown (a step's instructions, an assistant's answer) as
// sanitised HTML. Course content and answers are untrusted: whatever they
// hold shows as formatted text and does nothing else (see markdown-html.ts).
import { createEffect, createMemo } from 'solid-js';
import { renderMarkdown, type ImagePolicy } from './markdown-html';

const COPIED_MS = 2000;

/** A code block's text as written: marked ends every block with a line break of its own. */
export function codeBlockText(pre: HTMLElement): string {
  return (pre.textContent ?? '').replace(/\n$/, '');
}

/**
 * Puts a "Copy code" button beside every code block under `root`. The buttons
 * are built here, after sanitising, so nothing in the Markdown shapes them.
 */
function addCopyButtons(root: HTMLElement): void {
  for (const pre of root.querySelectorAll('pre')) {
    const frame = document.createElement('div');
    frame.className = 'code-block copy-frame';
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'quiet-button focus-ring copy-code';
    button.setAttribute('aria-label', 'Copy code');
    button.title = 'Copy code';
    button.textContent = 'Copy';
    let copiedTimer: ReturnType<typeof setTimeout> | undefined;
    button.addEventListener('click', () => {
      navigator.clipboard.writeText(codeBlockText(pre)).then(
        () => {
          button.textContent = 'Copied';
          clearTimeout(copiedTimer);
          copiedTimer = setTimeout(() => (button.textContent = 'Copy'), COPIED_MS);
        },
        () => {},
      );
    });
    pre.replaceWith(frame);
    frame.append(pre, button);
  }
}

export interface MarkdownViewProps {
  text: string;
  class?: string;
  style?: string;
  /** A copy button on each code block (the assistant's answers). */
  copyCode?: boolean;
  /** "https" shows images from https addresses; by default each image is a link instead. */
  images?: ImagePolicy;
}

export default function MarkdownView(props: MarkdownViewProps) {
  let block!: HTMLDivElement;
  // Recomputed only when the text changes, not on class or style updates.
  const html = createMemo(() => renderMarkdown(props.text, props.images));
  // Runs after the new HTML is in place, each time it is replaced.
  createEffect(() => {
    html();
    if (props.copyCode) addCopyButtons(block);
  });
  return (
    <div
      ref={block}
      class={props.class ? `markdown-body ${props.class}` : 'markdown-body'}
      style={props.style}
      innerHTML={html()}
    />
  );
}
