// The email address box of the sign-in forms, outlined in teal while focused.
import { createSignal } from 'solid-js';
import { addressFieldStyle } from './styles';

export interface EmailAddressFieldProps {
  value: string;
  onInput: (value: string) => void;
}

export default function EmailAddressField(props: EmailAddressFieldProps) {
  const [focused, setFocused] = createSignal(false);
  return (
    <input
      type="email"
      name="email"
      required
      autocomplete="email"
      placeholder="you@example.com"
      aria-label="Email address"
      value={props.value}
      onInput={(event) => props.onInput(event.currentTarget.value)}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      style={addressFieldStyle(focused())}
    />
  );
}
