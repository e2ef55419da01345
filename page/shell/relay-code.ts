/** Crockford's base-32 digits: no I, L, O or U, so no two are mistaken for each other. */
export const RELAY_CODE_ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';

/**
 * The confirmation code of a relay attempt, computed from its nonce alone; the
 * service's relay page shows the same six characters before it completes the
 * attempt: the first six bytes of the SHA-256 of the nonce's UTF-8 text, each
 * taken modulo 32 into the alphabet.
 */
export async function relayConfirmationCode(nonce: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(nonce)));
  return Array.from(digest.subarray(0, 6), (byte) => RELAY_CODE_ALPHABET[byte % 32]).join('');
}
