import { createHash } from 'node:crypto';

/** Crockford's base-32 digits: no I, L, O or U, so no two are mistaken for each other. */
export const RELAY_CODE_ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';

/**
 * The confirmation code of a relay attempt, computed from its nonce alone, so
 * the app and the relay page show the same six characters without sharing
 * anything else: the first six bytes of the SHA-256 of the nonce's UTF-8
 * text, each taken modulo 32 into the alphabet.
 */
export function relayConfirmationCode(nonce: string): string {
  const digest = createHash('sha256').update(nonce, 'utf8').digest();
  return Array.from(digest.subarray(0, 6), (byte) => RELAY_CODE_ALPHABET[byte % 32]).join('');
}
