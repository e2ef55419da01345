// The email address box of the sign-in forms, outlined in teal while focused
// (the sign-in style sheet's `signin-address`).

export interface EmailAddressFieldProps {
  value: string;
  onInput: (value: string) => void;
}

export default function EmailAddressField(props: EmailAddressFieldProps) {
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
      class="signin-address"
    />
  );
}
