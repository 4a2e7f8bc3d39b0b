// The learner's keys for previous, next, repeat and slow repeat: their
// store, the panel where they are set by pressing a key, and running the
// action of a pressed key.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { setStatus } from "../status-line.js";
import { shortcutKeyLabel, shortcutKeyName } from "../player/shortcut-rules.js";
import { releaseAudioShortcutKey } from "../player/shortcuts.js";
import { readStoredText } from "../player/stored.js";
import {
  DEFAULT_SENTENCE_KEYS,
  SENTENCE_ACTIONS,
  SENTENCE_SHORTCUTS_KEY,
  parseSentenceKeys,
  sentenceActionForKey,
  serializeSentenceKeys,
  withSentenceKey,
} from "./sentence-key-rules.js";
import { sentenceKeys as state } from "./sentence-keys-state.js";
import { repeatKeyAction, slowRepeat, stepSentence } from "./sentence-study.js";
import { refreshSentenceTitles } from "./sentence-tools.js";

const ACTION_LABELS = {
  prev: "前の文に戻る",
  next: "次の文に進む",
  repeat: "英文をリピートする（もう一度押すと解除）",
  slow: "ゆっくりリピートする（0.75倍・もう一度押すと解除）",
};

let panel = null;
let list = null;
let panelButton = null;

const brief = (key, ...args) => setStatus(translateText(key, ...args), true);

function store(keys) {
  state.keys = keys;
  try {
    localStorage.setItem(SENTENCE_SHORTCUTS_KEY, serializeSentenceKeys(keys));
  } catch {
    // Storage refused: the keys last for the page.
  }
}

export const sentenceKeyCapturing = () => state.capturing !== null;
export const sentencePanelOpen = () => panel !== null && !panel.hidden;

export function renderSentenceKeyPanel() {
  const rows = SENTENCE_ACTIONS.map((action) => {
    const row = document.createElement("div");
    row.className = "audio-shortcut-row";
    const label = document.createElement("span");
    label.className = "audio-shortcut-label";
    label.textContent = translateText(ACTION_LABELS[action]);
    const key = document.createElement("button");
    key.type = "button";
    key.className = "audio-shortcut-key";
    key.dataset.sentenceShortcut = action;
    if (state.capturing === action) {
      key.classList.add("is-capturing");
      key.textContent = translateText("キーを押してください");
    } else {
      key.textContent = state.keys[action] ? shortcutKeyLabel(state.keys[action]) : translateText("未設定");
    }
    key.addEventListener("click", () => {
      state.capturing = action;
      renderSentenceKeyPanel();
      list.querySelector(".is-capturing")?.focus();
    });
    row.append(label, key);
    return row;
  });
  list.replaceChildren(...rows);
}

function endCapture() {
  state.capturing = null;
  renderSentenceKeyPanel();
}

function assign(action, key) {
  if (key !== null) releaseAudioShortcutKey(key);
  store(withSentenceKey(state.keys, action, key));
  state.capturing = null;
  renderSentenceKeyPanel();
  refreshSentenceTitles();
}

// A key press while a key is being captured: it goes here and nowhere else.
export function captureSentenceKey(event) {
  event.preventDefault();
  event.stopPropagation();
  const action = state.capturing;
  if (event.key === "Escape") {
    endCapture();
    return;
  }
  if (event.ctrlKey || event.altKey || event.metaKey) {
    brief("Ctrl や Alt を含まないキーを押してください");
    return;
  }
  if (event.key === "Backspace" || event.key === "Delete") {
    assign(action, null);
    return;
  }
  const name = shortcutKeyName(event.key);
  if (name === null) return;
  assign(action, name);
  brief("「{0}」に {1} キーを割り当てました", translateText(ACTION_LABELS[action]), shortcutKeyLabel(name));
}

export const sentenceKeyMatches = (key) => sentenceActionForKey(state.keys, shortcutKeyName(key)) !== null;

export function runSentenceKey(key) {
  switch (sentenceActionForKey(state.keys, shortcutKeyName(key))) {
    case "prev":
      stepSentence(-1);
      break;
    case "next":
      stepSentence(1);
      break;
    case "repeat":
      repeatKeyAction();
      break;
    case "slow":
      slowRepeat();
      break;
    default:
      break;
  }
}

// The player gave `key` to one of its actions.
export function dropSentenceShortcutKey(key) {
  const action = sentenceActionForKey(state.keys, key);
  if (action === null) return;
  store(withSentenceKey(state.keys, action, null));
  if (sentencePanelOpen()) renderSentenceKeyPanel();
  refreshSentenceTitles();
}

function resetKeys() {
  try {
    localStorage.removeItem(SENTENCE_SHORTCUTS_KEY);
  } catch {
    // Nothing stored to remove.
  }
  for (const action of SENTENCE_ACTIONS) assign(action, DEFAULT_SENTENCE_KEYS[action]);
  brief("キー設定をはじめに戻しました");
}

function setPanelOpen(open) {
  state.capturing = null;
  panel.hidden = !open;
  panelButton.setAttribute("aria-expanded", String(open));
  panelButton.classList.toggle("is-active", open);
  if (open) renderSentenceKeyPanel();
}

export const closeSentenceKeyPanel = () => setPanelOpen(false);

export function initSentenceKeys() {
  panel = requireElement("#sentence-shortcut-panel");
  list = requireElement("#sentence-shortcut-list", panel);
  panelButton = requireElement("#sentence-shortcut-button");
  state.keys = parseSentenceKeys(readStoredText(SENTENCE_SHORTCUTS_KEY));
  panelButton.addEventListener("click", () => setPanelOpen(panel.hidden));
  requireElement("#sentence-shortcut-reset", panel).addEventListener("click", resetKeys);
  document.addEventListener("pointerdown", (event) => {
    if (!sentencePanelOpen()) return;
    if (panel.contains(event.target) || panelButton.contains(event.target)) return;
    setPanelOpen(false);
  });
  window.addEventListener("storage", (event) => {
    if (event.key !== SENTENCE_SHORTCUTS_KEY) return;
    state.keys = parseSentenceKeys(event.newValue);
    if (sentencePanelOpen()) renderSentenceKeyPanel();
    refreshSentenceTitles();
  });
}
