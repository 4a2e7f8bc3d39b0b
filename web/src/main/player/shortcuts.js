// The user's own shortcut keys: their store, their list in the playback-bar
// menu with the key capture, and the key hints in the toolbar buttons' titles.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { runPageHooks } from "../page-hooks.js";
import {
  ASSIGNABLE_ACTIONS,
  AUDIO_SHORTCUTS_KEY,
  parseShortcuts,
  shortcutKeyLabel,
  withShortcut,
  withoutKey,
} from "./shortcut-rules.js";
import { readStoredText, writeStoredJson } from "./stored.js";

let list = null;
let shortcuts = {};
let capturing = null;

// The toolbar button of each action, whose label names the action.
const buttons = new Map();
const buttonOf = (action) => buttons.get(action) ?? null;

export function initShortcuts() {
  list = requireElement("#audio-shortcut-list");
  for (const action of ASSIGNABLE_ACTIONS) {
    const button = document.querySelector(`[data-toolbar-id="${action}"]`);
    if (button) buttons.set(action, button);
  }
  shortcuts = readShortcuts();
}

function readShortcuts() {
  return parseShortcuts(readStoredText(AUDIO_SHORTCUTS_KEY));
}

function storeShortcuts(next) {
  shortcuts = next;
  writeStoredJson(AUDIO_SHORTCUTS_KEY, next);
}

export const currentShortcuts = () => shortcuts;
export const capturingAction = () => capturing;

export function renderShortcutList() {
  const rows = ASSIGNABLE_ACTIONS.map((action) => {
    const row = document.createElement("div");
    row.className = "audio-shortcut-row";
    const label = document.createElement("span");
    label.className = "audio-shortcut-label";
    label.textContent = buttonOf(action)?.getAttribute("aria-label") ?? action;
    const key = document.createElement("button");
    key.type = "button";
    key.className = "audio-shortcut-key";
    key.dataset.action = action;
    if (capturing === action) {
      key.classList.add("is-capturing");
      key.textContent = translateText("キーを押してください");
    } else {
      key.textContent = shortcuts[action] ? shortcutKeyLabel(shortcuts[action]) : translateText("未設定");
    }
    key.addEventListener("click", () => startCapture(action));
    row.append(label, key);
    return row;
  });
  list.replaceChildren(...rows);
}

export function refreshShortcutHints() {
  for (const action of ASSIGNABLE_ACTIONS) {
    const button = buttonOf(action);
    if (!button) continue;
    const label = button.getAttribute("aria-label") ?? "";
    const key = shortcuts[action];
    button.title = key ? `${label} (${shortcutKeyLabel(key)})` : label;
  }
}

function startCapture(action) {
  capturing = action;
  renderShortcutList();
  list.querySelector(".audio-shortcut-key.is-capturing")?.focus();
}

export function endCapture() {
  if (capturing === null) return;
  capturing = null;
  renderShortcutList();
}

// Gives key to action (taken from any other action), or clears it (null).
export function assignAudioShortcut(action, key) {
  storeShortcuts(withShortcut(readShortcuts(), action, key));
  if (key !== null) runPageHooks("shortcut-key-assigned", key);
  capturing = null;
  renderShortcutList();
  refreshShortcutHints();
}

export function releaseAudioShortcutKey(key) {
  const result = withoutKey(readShortcuts(), key);
  if (!result.changed) return;
  storeShortcuts(result.shortcuts);
  renderShortcutList();
  refreshShortcutHints();
}
