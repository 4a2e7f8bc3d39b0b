// Starts the real application for one test: its own Xvfb display, its own
// XDG folders, the app with --automation and an inspector server, and a
// WebKitWebDriver attached to it. Everything is stopped by process id, and a
// start that fails stops everything it had started.
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { canConnect, freePort, startChild, waitFor } from "./processes.mjs";
import { WebDriverSession, driverRequest } from "./webdriver.mjs";

export const I18N_MODULE = "/assets/i18n-C63Mf2hu.js";

// How long a start may take, from the display to the loaded main page. A
// loaded machine starts slowly: the wait is no check of speed, only a bound
// for a start that never comes.
export const START_TIMEOUT_MS = 240_000;

// The screen of startDisplay() unless a test names another.
export const SCREEN = { width: 1600, height: 1000 };

// The time left until `deadline`, never less than a second.
const remaining = (deadline) => Math.max(1_000, deadline - Date.now());

// Runs one step of a start. A failure names the step and how long it ran, so
// that a start which never arrived says where it stopped.
async function startStep(step, run) {
  const began = Date.now();
  try {
    return await run();
  } catch (error) {
    throw new Error(`the start stopped at ${step} after ${Date.now() - began} ms: ${error.message}`, { cause: error });
  }
}

// The test program ardevo-e2e: the application plus test-only commands and
// switches.
export function appBinary() {
  const binary = process.env.ARDEVO_E2E_BINARY;
  if (!binary) throw new Error("ARDEVO_E2E_BINARY is not set (run tests/e2e/run <ardevo-e2e>)");
  return binary;
}

// The shipped program, built beside the test program.
export function shippedBinary() {
  return path.join(path.dirname(appBinary()), "ardevo");
}

// Under tests/e2e/run each file gets a range of display numbers of its own
// (ARDEVO_E2E_DISPLAYS: the first and how many). Files run side by side in
// network namespaces of their own, where every Xvfb left to pick a number
// picks the same one; servers of one number share the file their keymap is
// compiled into, and one starting while another compiles it failed with
// "XKB: Failed to compile keymap". Within the range a number that a server
// of the same namespace holds (a process the test started may start displays
// too) is passed over, as Xvfb itself does. Without the variable Xvfb picks a
// free number itself.
let displaysTried = 0;
function displayRange() {
  const range = process.env.ARDEVO_E2E_DISPLAYS;
  if (!range) return null;
  const [first, count] = range.split(",").map(Number);
  return { first, count };
}

const NUMBER_TAKEN = "server already running";

// Xvfb writes its display number to descriptor 3 once it accepts clients.
export async function startDisplay({ screen = SCREEN, timeoutMs = START_TIMEOUT_MS } = {}) {
  const range = displayRange();
  if (!range) return startXvfb([], screen, timeoutMs);
  const deadline = Date.now() + timeoutMs;
  for (let tried = 0; ; ++tried) {
    const number = range.first + (displaysTried++ % range.count);
    try {
      return await startXvfb([`:${number}`], screen, remaining(deadline));
    } catch (error) {
      if (!error.message.includes(NUMBER_TAKEN) || tried + 1 >= range.count) throw error;
    }
  }
}

async function startXvfb(displayArgs, screen, timeoutMs) {
  const xvfb = startChild(
    "Xvfb",
    "Xvfb",
    [...displayArgs, "-displayfd", "3", "-screen", "0", `${screen.width}x${screen.height}x24`,
      "-noreset", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  let timer;
  try {
    const number = await new Promise((resolve, reject) => {
      let text = "";
      timer = setTimeout(() => reject(new Error("timed out waiting for Xvfb")), timeoutMs);
      xvfb.child.stdio[3].on("data", (chunk) => {
        text += chunk.toString();
        if (text.includes("\n")) resolve(text.trim());
      });
      // "close": once its output is read whole, which names why it ended.
      xvfb.child.once("close", () => reject(new Error(`Xvfb ended: ${xvfb.output}`)));
    });
    return { display: `:${number}`, xvfb };
  } catch (error) {
    await xvfb.stop();
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// Private XDG folders, so tests never share storage or the instance socket,
// and a session bus of the profile's own, where a desktop session keeps it
// ($XDG_RUNTIME_DIR/bus). Without a session bus, GLib and libdbus each start
// one through dbus-launch's X11 autolaunch, and a web engine process spawned
// meanwhile (the site stand-ins start the network process early) inherits
// the launcher's output pipe: GLib then waits for its end for ever, and the
// main thread, building the first window, waits behind it.
export async function makeProfile() {
  const root = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-"));
  const env = {
    HOME: path.join(root, "home"),
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_CONFIG_HOME: path.join(root, "config"),
  };
  for (const folder of Object.values(env)) await mkdir(folder, { recursive: true, mode: 0o700 });
  env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(env.XDG_RUNTIME_DIR, "bus")}`;
  // Services the bus starts (dconf, the accessibility bus) get the
  // profile's folders from its environment.
  const sessionBus = startChild("dbus-daemon", "dbus-daemon",
    ["--session", "--nofork", "--nopidfile", `--address=${env.DBUS_SESSION_BUS_ADDRESS}`, "--print-address=1"],
    { env: { ...process.env, ...env } });
  const profile = { root, env, sessionBus };
  try {
    await waitFor("the profile's session bus", () => {
      if (!sessionBus.running) throw new Error(`dbus-daemon ended: ${sessionBus.output}`);
      return sessionBus.output.includes("\n");
    }, START_TIMEOUT_MS);
  } catch (error) {
    await removeProfile(profile);
    throw error;
  }
  return profile;
}

// Stops the profile's session bus and removes its folders.
export async function removeProfile(profile) {
  await profile.sessionBus.stop();
  await rm(profile.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

export function appEnvironment(display, profile, extra = {}) {
  return { ...process.env, ...profile.env, DISPLAY: display, ...extra };
}

// Starts the application as this test's own child; resolves once its
// inspector server accepts connections. An application that does not get
// there is stopped.
export async function launchApp(display, profile, args = [], binary = appBinary(), env = {},
  { timeoutMs = START_TIMEOUT_MS } = {}) {
  const inspectorPort = await freePort();
  const app = startChild(path.basename(binary), binary, ["--automation", ...args], {
    env: appEnvironment(display, profile, { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }),
  });
  try {
    await waitFor("the application's inspector server", async () => {
      if (!app.running) throw new Error(`the application ended early: ${app.output}`);
      return canConnect(inspectorPort);
    }, timeoutMs);
  } catch (error) {
    await app.stop();
    throw error;
  }
  return { app, inspectorPort };
}

// `timeoutMs` bounds the driver's start and the session's creation together.
export async function attachDriver(inspectorPort, browserName = "ardevo", timeoutMs = START_TIMEOUT_MS) {
  const deadline = Date.now() + timeoutMs;
  const port = await freePort();
  const driver = startChild("WebKitWebDriver", "WebKitWebDriver", [
    `--port=${port}`,
    `--target=127.0.0.1:${inspectorPort}`,
  ]);
  const url = `http://127.0.0.1:${port}`;
  // The caller learns of the driver only from a success: on a failure it is
  // stopped here, so it never outlives the test.
  try {
    await startStep("WebKitWebDriver", () => waitFor("WebKitWebDriver", async () => {
      if (!driver.running) throw new Error(`WebKitWebDriver ended: ${driver.output}`);
      try {
        await driverRequest(url, "GET", "/status", undefined, 2_000);
        return true;
      } catch {
        return false;
      }
    }, timeoutMs));
    const session = await startStep("the WebDriver session", () => WebDriverSession.create(url, {
      alwaysMatch: {
        browserName,
        "webkitgtk:browserOptions": { targetAddress: "127.0.0.1", targetPort: inspectorPort },
      },
    }, remaining(deadline)));
    return { driver, session };
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

export class AppUnderTest {
  constructor(parts) {
    Object.assign(this, parts);
  }

  // Calls a command through the page's own interface. Resolves with
  // {value} or {error: message}; raw answers come back as a byte array.
  call(command, args = {}, { bytes = null, headers = {} } = {}) {
    return this.session.evaluate(
      `const [module, command, named, bytes, headers] = args;
       const { invoke } = await import(module);
       const answer = bytes ? await invoke(command, new Uint8Array(bytes), { headers })
                            : await invoke(command, named);
       return answer instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(answer)) } : answer;`,
      [I18N_MODULE, command, args, bytes, headers],
    );
  }

  evaluate(script, args, timeoutMs) {
    return this.session.evaluate(script, args, timeoutMs);
  }

  // Reloads the main page and waits until the new one has its modules.
  async reload() {
    await this.evaluate("window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;");
    await waitFor("the reloaded page", async () => {
      try {
        const state = await this.evaluate(
          "return !window.__beforeReload && document.readyState === 'complete' && typeof window.__appEvent === 'function';",
        );
        return state.value === true;
      } catch {
        return false;
      }
    });
  }

  // Saves a screenshot under $ARDEVO_E2E_SCREENSHOTS when it is set.
  async screenshot(name) {
    const folder = process.env.ARDEVO_E2E_SCREENSHOTS;
    if (!folder) return;
    // Two animation frames, so the last change has been painted.
    await this.evaluate(
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));",
    );
    const png = await this.session.screenshot();
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, `${name}.png`), Buffer.from(png, "base64"));
  }

  async stop() {
    await this.session?.close();
    await this.driver?.stop();
    await this.app?.stop();
    await this.windowManager?.stop();
    await this.xvfb?.stop();
    if (this.profile) await removeProfile(this.profile);
  }
}

// Waits until the main page has loaded its modules.
async function waitForPageModules(app, timeoutMs) {
  await waitFor("the main page", async () => {
    try {
      const state = await app.evaluate(
        "return { url: location.href, ready: document.readyState, shell: typeof window.__appEvent };",
      );
      return (
        state.value?.url === "app://localhost/index.html" &&
        state.value.ready === "complete" &&
        state.value.shell === "function"
      );
    } catch {
      return false;
    }
  }, timeoutMs);
}

// Starts everything and waits until the main page has loaded its modules.
// `screen` sizes the display; `startTimeoutMs` bounds the whole start;
// `prepare(profile)` runs before the application starts.
export async function startApp({ args = [], binary = appBinary(), env = {}, screen = SCREEN,
  startTimeoutMs = START_TIMEOUT_MS, prepare = async () => {} } = {}) {
  const deadline = Date.now() + startTimeoutMs;
  const { display, xvfb } = await startStep("the display", () => startDisplay({ screen, timeoutMs: startTimeoutMs }));
  const parts = { display, xvfb };
  try {
    parts.profile = await makeProfile();
    await prepare(parts.profile);
    Object.assign(parts, await startStep("the application's inspector server", () =>
      launchApp(display, parts.profile, args, binary, env, { timeoutMs: remaining(deadline) })));
    Object.assign(parts, await attachDriver(parts.inspectorPort, "ardevo", remaining(deadline)));
    const tested = new AppUnderTest(parts);
    await startStep("the main page's modules", () => waitForPageModules(tested, remaining(deadline)));
    return tested;
  } catch (error) {
    await new AppUnderTest(parts).stop();
    throw error;
  }
}

// Waits until the main page has loaded and named its language. A reload
// started by reloadMainPageWith marks the old page first, so it never counts.
export async function waitForMainPage(app, timeoutMs = START_TIMEOUT_MS) {
  await waitFor("the main page", async () => {
    try {
      const state = await app.evaluate(
        "return location.href === 'app://localhost/index.html' && document.readyState === 'complete' && !window.__beforeReload && document.documentElement.lang !== '';",
      );
      return state.value === true;
    } catch {
      return false;
    }
  }, timeoutMs);
}

// Reloads the main page with the given storage entries (null removes one).
// They are written again after the page's own unload handlers, which save
// some of them (the window position).
export async function reloadMainPageWith(app, storage) {
  const answer = await app.evaluate(
    `const write = () => {
       for (const [key, value] of Object.entries(args[0])) {
         if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
       }
     };
     write();
     window.addEventListener("beforeunload", write);
     window.addEventListener("pagehide", write);
     window.__beforeReload = true;
     setTimeout(() => location.reload(), 0);
     return true;`,
    [storage],
  );
  if ("error" in answer) throw new Error(answer.error);
  await waitForMainPage(app);
}

// Starts the application under openbox, for tests where window geometry, the
// window manager or a real pointer matter. `prepare(profile)` runs before the
// application starts; `ready(app)` waits for the page the test begins on;
// `env` adds to the application's environment.
export async function startAppUnderWindowManager({ prepare = async () => {}, ready, binary = appBinary(),
  screen = SCREEN, startTimeoutMs = START_TIMEOUT_MS, env = {} }) {
  const deadline = Date.now() + startTimeoutMs;
  const { display, xvfb } = await startStep("the display", () => startDisplay({ screen, timeoutMs: startTimeoutMs }));
  const parts = { display, xvfb };
  try {
    parts.profile = await makeProfile();
    await prepare(parts.profile);
    parts.windowManager = startChild("openbox", "openbox", ["--sm-disable"], {
      env: { ...process.env, ...parts.profile.env, DISPLAY: display },
    });
    Object.assign(parts, await startStep("the application's inspector server", () =>
      launchApp(display, parts.profile, [], binary, env, { timeoutMs: remaining(deadline) })));
    Object.assign(parts, await attachDriver(parts.inspectorPort, "ardevo", remaining(deadline)));
    const app = new AppUnderTest(parts);
    await startStep("the page the test begins on", () => ready(app));
    return app;
  } catch (error) {
    await new AppUnderTest(parts).stop();
    throw error;
  }
}
