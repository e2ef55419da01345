// The theme switch of the lesson headers and the waiting screen: a header
// button with the sun or the moon.
import { Show } from 'solid-js';
import Moon from 'lucide-solid/icons/moon';
import Sun from 'lucide-solid/icons/sun';
import { theme, toggleTheme } from '../shell';
import HeaderButton from './HeaderButton';

export default function ThemeSwitchButton(props: { class?: string }) {
  const title = () => (theme() === 'dark' ? 'Switch to light mode' : 'Switch to dark mode');
  return (
    <HeaderButton shape="icon" class={props.class} title={title()} aria-label={title()} onClick={() => toggleTheme()}>
      <Show when={theme() === 'dark'} fallback={<Moon size={14} />}>
        <Sun size={14} />
      </Show>
    </HeaderButton>
  );
}
