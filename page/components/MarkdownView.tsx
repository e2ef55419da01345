// A block of Markdown (a step's instructions) as sanitised HTML. Course
// content is untrusted: whatever it holds, nothing in it may run.
import { createMemo } from 'solid-js';
import { marked } from 'marked';
import DOMPurify from 'dompurify';

// marked's shared instance, configured once: a single line break inside a
// paragraph stays a line break.
marked.setOptions({ breaks: true });

/**
 * Markdown to HTML that cannot run script: DOMPurify removes script elements,
 * event-handler attributes, script-scheme links and embedded frames, and keeps
 * what marked produces. Style elements go too, so that instructions cannot
 * restyle the rest of the screen.
 */
export function renderMarkdown(text: string): string {
  const html = marked.parse(typeof text === 'string' ? text : '', { async: false });
  return DOMPurify.sanitize(html, { FORBID_TAGS: ['style'] });
}

export interface MarkdownViewProps {
  text: string;
  class?: string;
  style?: string;
}

export default function MarkdownView(props: MarkdownViewProps) {
  // Recomputed only when the text changes, not on class or style updates.
  const html = createMemo(() => renderMarkdown(props.text));
  return (
    <div
      class={props.class ? `markdown-body ${props.class}` : 'markdown-body'}
      style={props.style}
      innerHTML={html()}
    />
  );
}
