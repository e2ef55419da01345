// The stream layout's own piece: it has no terminal column, so the snippets
// come up over the stream, above its volume bar, which stays in reach.
import type { SnippetHistory } from '../../modules/snippet-history';
import CodeSnippetPanel from '../CodeSnippetPanel';

export default function StreamLayout(props: { snippets: SnippetHistory }) {
  return (
    <div data-testid="stream-snippet-area" class="stream-snippet-area">
      <div class="stream-snippet-layer">
        <div class="stream-snippet-hit">
          <CodeSnippetPanel history={props.snippets} />
        </div>
      </div>
    </div>
  );
}
