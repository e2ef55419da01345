// The video service's addresses. They are build settings (build-config.ts), so
// a deployment can point them elsewhere; local builds embed the local cloud's
// stand-in player.
export interface VideoServiceHosts {
  /** Origin of the embeddable player pages (`<origin>/embed/<id>`). */
  embedOrigin: string;
  /** Host of the service's short links (`https://<host>/<id>`). */
  shortLinkHost: string;
  /** Domain name of the service's main site (watch and embed addresses). */
  mainDomain: string;
}

export const videoServiceHosts: VideoServiceHosts = __TVR_VIDEO_SERVICE__;

const BARE_ID = /^[A-Za-z0-9_-]{11}$/;

/**
 * The video id a course author's address names, or null: a bare 11-character
 * id, a short link, or a watch/embed address of the main site. Addresses on
 * any other host name no video.
 */
export function videoIdFromAddress(text: string | null | undefined, hosts: VideoServiceHosts = videoServiceHosts): string | null {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return null;
  if (BARE_ID.test(trimmed)) return trimmed;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  const host = url.hostname.toLowerCase();
  if (host === hosts.shortLinkHost) {
    const id = url.pathname.replace(/^\//, '');
    return id === '' ? null : id;
  }
  if (host.includes(hosts.mainDomain)) {
    const fromQuery = url.searchParams.get('v');
    if (fromQuery) return fromQuery;
    const segments = url.pathname.split('/').filter((segment) => segment !== '');
    return segments.length > 0 ? segments[segments.length - 1] : null;
  }
  return null;
}

/** The player page for a video id, with the given query (no leading "?"). */
export function embedAddress(videoId: string, query: string, hosts: VideoServiceHosts = videoServiceHosts): string {
  return `${hosts.embedOrigin}/embed/${encodeURIComponent(videoId)}?${query}`;
}
