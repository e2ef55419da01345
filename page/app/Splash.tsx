export default function Splash(props: { text?: string }) {
  return <div class="splash">{props.text ?? 'Loading…'}</div>;
}
