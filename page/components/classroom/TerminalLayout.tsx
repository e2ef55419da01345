// The terminal layout's side column: the step being followed, compact, under
// the small player, so the column is not left empty.
import CurrentStepCard from './CurrentStepCard';
import SideColumn from './SideColumn';
import type { ClassPosition } from './viewed-position';

export default function TerminalLayout(props: { position: ClassPosition; loading: boolean; playerSlot: boolean }) {
  const position = () => props.position;
  return (
    <SideColumn testId="side-column" playerSlot={props.playerSlot}>
      <section aria-label="Current step" class="lesson-text column-body column-body-surface">
        <CurrentStepCard
          step={position().viewedStep()}
          number={position().viewed().step + 1}
          total={position().viewedSteps().length}
          loading={props.loading}
          canGoBack={position().canGoBack()}
          canGoNext={position().canGoForward()}
          onGoBack={position().back}
          onGoNext={position().next}
        />
      </section>
    </SideColumn>
  );
}
