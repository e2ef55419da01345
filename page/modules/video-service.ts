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

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

// Files a media element plays, by the ending of the address's path.
const MEDIA_FILE = /\.(?:mp4|m4v|webm|ogv|ogg|mov)$/i;

/** Whether `url` is on `name` (a host name, or a host with its port) or one of its subdomains. */
function onHost(url: URL, name: string): boolean {
  const wanted = name.toLowerCase();
  return [url.hostname, url.host].some((host) => host === wanted || host.endsWith(`.${wanted}`));
}

/**
 * The video id a course author's address names, or null: a bare 11-character
 * id, a short link, or a watch/embed address on the service's main domain or
 * one of its subdomains (the embed origin's host counts too). Addresses on
 * any other host name no video, and so does an id of another shape.
 */
export function videoIdFromAddress(text: string | null | undefined, hosts: VideoServiceHosts = videoServiceHosts): string | null {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return null;
  if (VIDEO_ID.test(trimmed)) return trimmed;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  let id: string | null = null;
  const host = url.host.toLowerCase();
  if (host === hosts.shortLinkHost.toLowerCase() || url.hostname === hosts.shortLinkHost.toLowerCase()) {
    id = url.pathname.replace(/^\//, '');
  } else if (onHost(url, hosts.mainDomain) || url.origin === new URL(hosts.embedOrigin).origin) {
    const segments = url.pathname.split('/').filter((segment) => segment !== '');
    id = url.searchParams.get('v') || (segments.length > 0 ? segments[segments.length - 1] : null);
  }
  return id !== null && VIDEO_ID.test(id) ? id : null;
}

/** What a step video's address can be shown as; "none" is told to the student, never an empty frame. */
export type VideoSource = { kind: 'player'; id: string } | { kind: 'media'; url: string } | { kind: 'none' };

/** The video service's player for an address it names; a media element for a web address of a media file. */
export function videoSource(text: string | null | undefined, hosts: VideoServiceHosts = videoServiceHosts): VideoSource {
  const id = videoIdFromAddress(text, hosts);
  if (id) return { kind: 'player', id };
  try {
    const url = new URL((text ?? '').trim());
    if ((url.protocol === 'https:' || url.protocol === 'http:') && MEDIA_FILE.test(url.pathname)) return { kind: 'media', url: url.href };
  } catch {
    // not an address
  }
  return { kind: 'none' };
}

/** The origin the player's pages come from: commands are posted to it alone. */
export function playerOrigin(hosts: VideoServiceHosts = videoServiceHosts): string {
  return new URL(hosts.embedOrigin).origin;
}

/** The player page for a video id, with the given query (no leading "?"). */
export function embedAddress(videoId: string, query: string, hosts: VideoServiceHosts = videoServiceHosts): string {
  return `${hosts.embedOrigin}/embed/${encodeURIComponent(videoId)}?${query}`;
}
