// The shell's page interface for the open, save and message dialogs.
import { invoke } from "./core.js";

// {title, filters: [{name, extensions}], defaultPath, multiple, directory}
// -> a path, a list of paths (multiple), or null when cancelled.
export function open(options = {}) {
  return invoke("dialog.open", {
    title: options.title ?? null,
    filters: options.filters ?? [],
    defaultPath: options.defaultPath ?? null,
    multiple: !!options.multiple,
    directory: !!options.directory,
  });
}

// {title, filters, defaultPath} -> the chosen path, or null when cancelled.
export function save(options = {}) {
  return invoke("dialog.save", {
    title: options.title ?? null,
    filters: options.filters ?? [],
    defaultPath: options.defaultPath ?? null,
  });
}

function messageOptions(options) {
  return typeof options === "string" ? { title: options } : (options ?? {});
}

// kind: "info" | "warning" | "error"
export async function message(text, options) {
  const { title = null, kind = "info" } = messageOptions(options);
  await invoke("dialog.message", { message: String(text), title, kind, buttons: "ok" });
}

// Answers true for Yes.
export function ask(text, options) {
  const { title = null, kind = "info" } = messageOptions(options);
  return invoke("dialog.message", { message: String(text), title, kind, buttons: "yesNo" });
}

// Answers true for OK.
export function confirm(text, options) {
  const { title = null, kind = "info" } = messageOptions(options);
  return invoke("dialog.message", { message: String(text), title, kind, buttons: "okCancel" });
}
