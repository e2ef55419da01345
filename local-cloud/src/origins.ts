/**
 * Which web origins may call the local cloud from a page and read its
 * answers: the desktop app's page, the configured page address and the extra
 * origins from the settings. Nothing else, loopback included: a student's own
 * development server (a web course has them run one) must not be able to read
 * a sign-in link from the mailbox, spend it and read back the tokens.
 */
export function makeOriginCheck(pageUrl: string, extraOrigins: string[]): (origin: string) => boolean {
  const allowed = new Set<string>(['app://localhost']);
  for (const address of [pageUrl, ...extraOrigins]) {
    const origin = originOf(address);
    if (origin !== null) allowed.add(origin);
  }
  return (origin) => allowed.has(origin);
}

/**
 * The origin of an address as a browser sends it in `Origin`, or null when it
 * has none. URL leaves the origin of schemes it does not know (`app:`) opaque;
 * a browser still sends scheme and host for them.
 */
function originOf(address: string): string | null {
  try {
    const url = new URL(address);
    if (url.origin !== 'null') return url.origin;
    return url.host === '' ? null : `${url.protocol}//${url.host}`;
  } catch {
    return null;
  }
}

export function isLoopbackUrl(text: string): boolean {
  try {
    const url = new URL(text);
    return (
      (url.protocol === 'http:' || url.protocol === 'https:') &&
      (url.hostname === 'localhost' || url.hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(url.hostname))
    );
  } catch {
    return false;
  }
}
