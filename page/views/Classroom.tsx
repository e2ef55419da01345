// Placeholder until the Classroom view lands.
export default function Classroom() {
  return <div class="splash">Classroom</div>;
}
