// The relay page of the local cloud as a person's browser uses it, from Node:
// open a mailed link, read the confirmation code, press a button.
import { CLOUD_ORIGIN } from './services';

export interface RelayPage {
  status: number;
  html: string;
  /** The confirmation code the page shows; absent when it shows no form. */
  code?: string;
  fields: URLSearchParams;
}

const entities: Record<string, string> = { '&amp;': '&', '&quot;': '"', '&#39;': "'", '&lt;': '<', '&gt;': '>' };

export async function openRelayPage(link: string): Promise<RelayPage> {
  const response = await fetch(link);
  const html = await response.text();
  const fields = new URLSearchParams();
  for (const [, name, value] of html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) {
    fields.set(name, value.replace(/&(amp|quot|#39|lt|gt);/g, (entity) => entities[entity]));
  }
  return { status: response.status, html, code: /data-testid="relay-code">([^<]*)</.exec(html)?.[1], fields };
}

/** Presses "Yes, sign me in on that device" ("confirm") or "This wasn't me" ("decline"), as the page's form does. */
export async function answerRelayPage(page: RelayPage, choice: 'confirm' | 'decline'): Promise<number> {
  const body = new URLSearchParams(page.fields);
  body.set('answer', choice);
  const response = await fetch(`${CLOUD_ORIGIN}/auth-relay`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: CLOUD_ORIGIN },
    body,
  });
  await response.text();
  return response.status;
}
