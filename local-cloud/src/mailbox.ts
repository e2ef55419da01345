import path from 'node:path';
import { JsonFile } from './json-file.ts';
import { escapeHtml } from './http-util.ts';

export interface MailItem {
  email: string;
  link: string;
  sentAt: string;
}

/** Every sign-in link the local cloud "mails": shown on the console, at /mailbox and /mailbox.json. */
export class Mailbox {
  private readonly file: JsonFile<MailItem[]>;

  constructor(dataDir: string) {
    this.file = new JsonFile(path.join(dataDir, 'mailbox.json'), () => []);
  }

  send(email: string, link: string): void {
    const item = { email, link, sentAt: new Date().toISOString() };
    this.file.data.push(item);
    this.file.changed();
    console.log(`mail to ${email}: ${link}`);
  }

  list(): MailItem[] {
    return this.file.data;
  }

  flush(): void {
    this.file.flush();
  }

  html(): string {
    const rows = [...this.file.data]
      .reverse()
      .map(
        (m) =>
          `<li><div class="meta">${escapeHtml(m.sentAt)} · to <b>${escapeHtml(m.email)}</b></div>` +
          `<a href="${escapeHtml(m.link)}">Sign in to Tavrel</a></li>`,
      )
      .join('\n');
    return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Local mailbox</title>
<style>body{font:15px system-ui,sans-serif;max-width:760px;margin:2em auto;padding:0 1em;background:#111;color:#ddd}
a{color:#2dd4bf}li{margin:.8em 0;padding:.6em .8em;background:#1c1c22;border-radius:6px;list-style:none}
ul{padding:0}.meta{font-size:12px;color:#999;margin-bottom:.3em}</style></head><body>
<h1>Local mailbox</h1><p>Sign-in links sent by the local cloud, newest first. Open a link in this browser to sign in.</p>
${rows ? `<ul>${rows}</ul>` : '<p><i>No mail yet.</i></p>'}
</body></html>`;
  }
}
