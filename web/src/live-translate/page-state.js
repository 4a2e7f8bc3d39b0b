// The page's state shared by its parts: the settings, the session phase, the
// log and its bubbles, and the last bridge information.
import { HISTORY_KEY, LiveHistory } from "./history.js";
import { createHistorySaver } from "./history-store.js";
import { load_live_translate_settings, save_live_translate_settings } from "../engine-setup/index.js";

export const state = {
  settings: load_live_translate_settings(),
  phase: "stopped",
  onTop: false,
  unseen: 0,
  bridgeInfo: null,
  history: new LiveHistory(),
  // id -> {root, ja, en, meta, sourceShown (per-bubble choice or null)}
  bubbles: new Map(),
};

export function saveSettings() {
  save_live_translate_settings(state.settings);
}

export function readStoredHistory() {
  let text = null;
  try {
    text = localStorage.getItem(HISTORY_KEY);
  } catch {
    text = null;
  }
  return LiveHistory.parse(text);
}

let quotaListener = null;

export function onHistoryQuotaFull(listener) {
  quotaListener = listener;
}

export const historySaver = createHistorySaver({
  write: () => localStorage.setItem(HISTORY_KEY, state.history.serialize()),
  onQuotaFull: () => quotaListener?.(),
});
