// A minimal W3C WebDriver client: just the commands these tests use.
export class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, "POST", "/session", { capabilities });
    return new WebDriverSession(base, value.sessionId);
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  url() { return this.call("GET", "/url"); }
  navigate(url) { return this.call("POST", "/url", { url }); }
  title() { return this.call("GET", "/title"); }
  windowRect() { return this.call("GET", "/window/rect"); }
  setWindowRect(rect) { return this.call("POST", "/window/rect", rect); }
  execute(script, args = []) { return this.call("POST", "/execute/sync", { script, args }); }
  // The script gets its arguments and, last, the callback that ends it.
  executeAsync(script, args = []) { return this.call("POST", "/execute/async", { script, args }); }
  async screenshot() { return Buffer.from(await this.call("GET", "/screenshot"), "base64"); }
  async find(css) {
    const found = await this.call("POST", "/element", { using: "css selector", value: css });
    return Object.values(found)[0];
  }
  click(element) { return this.call("POST", `/element/${element}/click`, {}); }
  type(element, text) { return this.call("POST", `/element/${element}/value`, { text }); }
  text(element) { return this.call("GET", `/element/${element}/text`); }
  // Real key presses to whatever has the focus, one character (or WebDriver key code) at a time.
  keys(text) {
    const actions = [...text].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
    return this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }
  switchToFrame(element) {
    return this.call("POST", "/frame", { id: { "element-6066-11e4-a52e-4f735466cecf": element } });
  }
  switchToParent() { return this.call("POST", "/frame/parent", {}); }
  close() { return request(this.base, "DELETE", `/session/${this.id}`).catch(() => {}); }

  // Polls `script` until it returns a truthy value.
  async waitFor(script, { timeout = 20000, interval = 100, args = [] } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await this.execute(script, args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await new Promise((r) => setTimeout(r, interval));
    }
    throw new Error(`timed out waiting for: ${script} (last: ${last})`);
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) {
    const err = parsed.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${err.error ?? response.status}: ${err.message ?? text}`);
  }
  return parsed.value;
}
