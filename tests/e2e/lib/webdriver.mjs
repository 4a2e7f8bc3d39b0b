// A small WebDriver client on fetch. Every request has its own time limit:
// a driver whose browser never connects would otherwise hang the test. The
// limit is generous, as a loaded machine answers slowly.
const DEFAULT_TIMEOUT_MS = 60_000;

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} -> ${status}: ${value?.error ?? ""} ${value?.message ?? ""}`);
    this.value = value;
  }
}

export async function driverRequest(baseUrl, method, path, body, timeoutMs = DEFAULT_TIMEOUT_MS) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

export class WebDriverSession {
  constructor(baseUrl, id) {
    this.baseUrl = baseUrl;
    this.id = id;
  }

  static async create(baseUrl, capabilities, timeoutMs = 30_000) {
    const value = await driverRequest(baseUrl, "POST", "/session", { capabilities }, timeoutMs);
    return new WebDriverSession(baseUrl, value.sessionId);
  }

  request(method, path, body, timeoutMs) {
    return driverRequest(this.baseUrl, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  url() {
    return this.request("GET", "/url");
  }

  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  // Runs `script` as an async function body in the page; its return value
  // (or a rejection, as {error}) is the result.
  async evaluate(script, args = [], timeoutMs = DEFAULT_TIMEOUT_MS) {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error: String(error?.message ?? error) }));`;
    return this.request("POST", "/execute/async", { script: wrapped, args }, timeoutMs + 5_000);
  }

  async setScriptTimeout(ms) {
    await this.request("POST", "/timeouts", { script: ms });
  }

  windowHandles() {
    return this.request("GET", "/window/handles");
  }

  switchToWindow(handle) {
    return this.request("POST", "/window", { handle });
  }

  // Closes the current window's browsing context.
  closeWindow() {
    return this.request("DELETE", "/window");
  }

  screenshot() {
    return this.request("GET", "/screenshot", undefined, 30_000);
  }

  async close() {
    try {
      await this.request("DELETE", "", undefined, 5_000);
    } catch {
      // The browser may already be gone.
    }
  }
}
