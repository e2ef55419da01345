// The one button of the lesson headers (the live class's and the self-paced
// view's): a word with an icon, an icon alone, or a small icon. Its look is
// the style sheet's `header-button`; `quiet` adds the shared hover look.
import { splitProps, type JSX } from 'solid-js';

export type HeaderButtonShape = 'text' | 'icon' | 'small';

export interface HeaderButtonProps extends JSX.ButtonHTMLAttributes<HTMLButtonElement> {
  shape?: HeaderButtonShape;
  /** The border and text light up under the pointer; on unless set false. */
  quiet?: boolean;
}

export default function HeaderButton(props: HeaderButtonProps) {
  const [own, rest] = splitProps(props, ['shape', 'quiet', 'class', 'children']);
  const classes = () =>
    ['header-button', own.quiet === false ? '' : 'quiet-button', 'focus-ring', own.class ?? ''].filter(Boolean).join(' ');
  return (
    <button type="button" {...rest} class={classes()} data-shape={own.shape ?? 'text'}>
      {own.children}
    </button>
  );
}
