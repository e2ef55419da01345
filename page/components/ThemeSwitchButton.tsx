// The theme switch of the two lesson headers; each header gives the box its
// own style.
import { Show, type JSX } from 'solid-js';
import Moon from 'lucide-solid/icons/moon';
import Sun from 'lucide-solid/icons/sun';
import { theme, toggleTheme } from '../shell';

export default function ThemeSwitchButton(props: { style: JSX.CSSProperties }) {
  const title = () => (theme() === 'dark' ? 'Switch to light mode' : 'Switch to dark mode');
  return (
    <button
      type="button"
      class="quiet-button focus-ring"
      title={title()}
      aria-label={title()}
      onClick={() => toggleTheme()}
      style={props.style}
    >
      <Show when={theme() === 'dark'} fallback={<Moon size={14} />}>
        <Sun size={14} />
      </Show>
    </button>
  );
}
