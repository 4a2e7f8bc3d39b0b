// The page's state shared by its parts: the settings, the session phase, the
// log and its bubbles, and the last bridge information.
import { HISTORY_KEY, LiveHistory } from "./history.js";
import { createHistorySaver } from "./history-store.js";
import { loadLiveTranslateSettings, saveLiveTranslateSettings } from "./settings.js";

export const state = {
  settings: loadLiveTranslateSettings(),
  phase: "stopped",
  onTop: false,
  unseen: 0,
  bridgeInfo: null,
  history: new LiveHistory(),
  // id -> {root, ja, en, meta, sourceShown (per-bubble choice or null)}
  bubbles: new Map(),
};

export function saveSettings() {
  saveLiveTranslateSettings(state.settings);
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
