import { describe, expect, it } from 'vitest';
import { RELAY_CODE_ALPHABET, relayConfirmationCode } from '../../shell/relay-code';

describe('relay confirmation code', () => {
  it('is six characters of the alphabet, the same for a nonce every time, different across nonces', async () => {
    // The local cloud's relay page computes the same codes (its own test holds the same table).
    const table: Array<[string, string]> = [
      ['0f8e7c1a-9b2d-4c3e-8f00-123456789abc', 'MSGZ0T'],
      ['0f8e7c1a-9b2d-4c3e-8f00-123456789abd', 'ZZYFKM'],
      ['00000000-0000-4000-8000-000000000000', 'V0N00G'],
      ['ffffffff-ffff-4fff-bfff-ffffffffffff', '660H45'],
    ];
    for (const [nonce, code] of table) expect(await relayConfirmationCode(nonce)).toBe(code);
    const codes = new Set(await Promise.all(Array.from({ length: 200 }, () => relayConfirmationCode(crypto.randomUUID()))));
    expect(codes.size).toBeGreaterThanOrEqual(199);
    for (const code of codes) expect(code).toMatch(new RegExp(`^[${RELAY_CODE_ALPHABET}]{6}$`));
    expect(RELAY_CODE_ALPHABET).not.toMatch(/[ILOU]/);
  });
});
