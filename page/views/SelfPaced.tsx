// Placeholder until the SelfPaced view lands.
export default function SelfPaced() {
  return <div class="splash">SelfPaced</div>;
}
