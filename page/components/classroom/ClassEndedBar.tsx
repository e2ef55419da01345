// Across the top of the class once the instructor has ended it: says so, and
// offers the way back, while the lesson below stays readable.
import CircleStop from 'lucide-solid/icons/circle-stop';

export default function ClassEndedBar(props: { onLeave: () => void }) {
  return (
    <section aria-labelledby="class-ended-title" data-testid="class-ended" class="class-ended-bar">
      <CircleStop size={18} aria-hidden="true" style={{ 'flex-shrink': 0, color: 'var(--color-gold)' }} />
      <div style={{ flex: 1, 'min-width': 0 }}>
        <h1 id="class-ended-title" style={{ margin: 0, 'font-size': '14px', 'font-weight': 700 }}>
          Class ended
        </h1>
        <p style={{ margin: 0, 'font-size': '12px', color: 'var(--color-fg-secondary)' }}>
          The instructor has ended this class. The steps, code from the instructor and your chat stay here until you
          leave.
        </p>
      </div>
      <button type="button" class="class-ended-leave focus-ring" onClick={() => props.onLeave()}>
        Back to courses
      </button>
    </section>
  );
}
