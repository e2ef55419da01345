// A sign-in link opened in a browser that did not ask for it: the service
// completes it only with the address it was sent to, so the student types it.
import { createSignal, Show } from 'solid-js';
import { dropPendingSignInLink, finishPendingSignInLink } from '../../shell/email-link';
import { normalizeEmail } from '../../shell/signin';
import EmailAddressField from './EmailAddressField';
import { errorLineStyle, headingStyle, introStyle, textButtonStyle } from './styles';

export default function FinishLinkForm() {
  const [address, setAddress] = createSignal('');
  const [error, setError] = createSignal('');
  const [finishing, setFinishing] = createSignal(false);

  const submit = async (event: SubmitEvent) => {
    event.preventDefault();
    setError('');
    setFinishing(true);
    try {
      await finishPendingSignInLink(normalizeEmail(address()));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : 'Something went wrong.');
    } finally {
      setFinishing(false);
    }
  };

  return (
    <form onSubmit={submit} data-testid="finish-link-form">
      <h1 style={headingStyle}>Confirm your email</h1>
      <p style={introStyle}>
        This sign-in link was opened in a different browser from the one that asked for it. To finish signing in here,
        enter the email address the link was sent to.
      </p>
      <EmailAddressField value={address()} onInput={setAddress} />
      <Show when={error()}>
        <p role="alert" style={errorLineStyle}>
          {error()}
        </p>
      </Show>
      <button type="submit" class="signin-submit" disabled={finishing()}>
        {finishing() ? 'Signing in…' : 'Finish signing in'}
      </button>
      <div style={{ 'text-align': 'center' }}>
        <button type="button" onClick={dropPendingSignInLink} style={textButtonStyle}>
          Send a new link instead
        </button>
      </div>
    </form>
  );
}
