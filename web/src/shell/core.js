// The shell's core page interface: page calls to the back end, events, and
// asset URLs of local files. The shell sets `__ardevoShell` at document start
// in its own pages only; outside the shell (a plain browser) it is absent and
// the pages run without a back end.
import { installDragRegions } from "./drag-regions.js";

const shell = globalThis.__ardevoShell ?? null;

export function inDesktopShell() {
  return shell !== null;
}

// The labels of the window and web view this page runs in.
export function currentLabels() {
  return shell ? { window: shell.windowLabel, webview: shell.webviewLabel } : null;
}

function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

async function rejectionOf(response) {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// Calls a back-end command (or a shell facility key). `args` is an object of
// named arguments, or bytes for the raw-body commands with `options.headers`.
// Resolves with the answer's JSON value, or an ArrayBuffer for a raw answer;
// rejects with the failure's message text.
export async function invoke(command, args = {}, options = {}) {
  if (!shell) throw new Error("not running inside the desktop shell");
  const headers = { ...(options.headers ?? {}) };
  let body;
  if (isBytes(args)) {
    body = args;
    headers["Content-Type"] ??= "application/octet-stream";
  } else {
    body = JSON.stringify(args ?? {});
    headers["Content-Type"] = "application/json";
  }
  const response = await fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: "POST",
    body,
    headers,
  });
  if (!response.ok) throw await rejectionOf(response);
  const type = response.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/json")) return response.json();
  return response.arrayBuffer();
}

// event name -> Map(listener id -> handler)
const listeners = new Map();
let nextListenerId = 1;

function deliver(event, payload) {
  const handlers = listeners.get(event);
  if (!handlers) return;
  for (const [id, handler] of [...handlers]) {
    try {
      handler({ event, id, payload });
    } catch (error) {
      console.error(error);
    }
  }
}

if (shell) {
  // The shell delivers events by calling this function.
  Object.defineProperty(globalThis, "__appEvent", { value: deliver });
  installDragRegions(invoke);
}

function forget(event, id) {
  const handlers = listeners.get(event);
  if (!handlers || !handlers.delete(id)) return false;
  if (handlers.size === 0) listeners.delete(event);
  return true;
}

// Listens to an event; resolves, once the shell has registered the listener,
// with a function that stops listening.
export async function listen(event, handler) {
  const id = nextListenerId++;
  if (!listeners.has(event)) listeners.set(event, new Map());
  listeners.get(event).set(id, handler);
  try {
    await invoke("event.listen", { event });
  } catch (error) {
    forget(event, id);
    throw error;
  }
  return () => unlisten(event, id);
}

export async function once(event, handler) {
  let stop = null;
  let fired = false;
  stop = await listen(event, (message) => {
    if (fired) return;
    fired = true;
    stop?.();
    handler(message);
  });
  return stop;
}

export function unlisten(event, id) {
  if (forget(event, id)) {
    invoke("event.unlisten", { event }).catch(() => {});
  }
}

// Sends an event to every listening page of the application.
export function emit(event, payload = null) {
  return invoke("event.emit", { event, payload });
}

// Sends an event to the pages of one web view.
export function emitTo(target, event, payload = null) {
  return invoke("event.emit_to", { target, event, payload });
}

// The URL under which a local file, once granted by allow_video, loads.
export function assetUrl(path) {
  if (!shell) return path;
  return shell.assetBase + encodeURIComponent(path);
}
