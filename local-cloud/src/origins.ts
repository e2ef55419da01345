/**
 * Which web origins may call the local cloud from a page: the desktop app's
 * page, any loopback web server (the page's preview and dev servers, tests), the
 * configured page address and any extra origins from the settings.
 */
export function makeOriginCheck(pageUrl: string, extraOrigins: string[]): (origin: string) => boolean {
  const fixed = new Set<string>(['app://localhost', ...extraOrigins]);
  try {
    fixed.add(new URL(pageUrl).origin);
  } catch {
    // A malformed page address only loses its own entry.
  }
  return (origin) => {
    if (fixed.has(origin)) return true;
    let url: URL;
    try {
      url = new URL(origin);
    } catch {
      return false;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
    if (url.origin !== origin) return false;
    return url.hostname === 'localhost' || url.hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(url.hostname);
  };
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
