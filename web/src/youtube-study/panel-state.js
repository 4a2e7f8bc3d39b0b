// The panel's page state, its message line, its stored records and the
// commands it sends to the player.
import { translateText } from "../i18n/index.js";
import { errorText } from "../main/error-text.js";
import { invoke } from "../shell/core.js";
import {
  parseSavedWords,
  parseShortcuts,
  parseTranslationCache,
  withTranslationsStored,
  withWordSaved,
} from "./panel-rules.js";

export const TRANSLATIONS_KEY = "videoplayer.youtubeStudy.translations.v1";
export const SHORTCUTS_KEY = "videoplayer.youtubeStudy.shortcuts.v1";
export const SAVED_WORDS_KEY = "videoplayer.savedWords.v1";

export const panel = {
  videoId: "",
  title: "",
  cues: [],
  rawLang: "",
  lang: "en",
  slots: null,
  showTranslations: true,
  translating: false,
  activeRow: null,
  repeatingRow: null,
  time: 0,
  report: null,
  lastInteractionAt: 0,
  lastStudyActionAt: 0,
  pausedAt: 0,
  follow: true,
  wordRequest: 0,
  word: null,
  shortcuts: {},
};

export function markInteraction() {
  panel.lastInteractionAt = Date.now();
}

export function markStudyAction() {
  panel.lastInteractionAt = panel.lastStudyActionAt = Date.now();
}

let messageLine = null;

export function initPanelState() {
  messageLine = document.querySelector("#ys-message");
  panel.shortcuts = parseShortcuts(readKey(SHORTCUTS_KEY));
}

export function setMessage(text) {
  messageLine.textContent = text ?? "";
}

export async function control(command) {
  try {
    await invoke("youtube_study_control", { command });
  } catch (error) {
    if (command.type !== "shortcuts") setMessage(errorText(error, translateText("YouTube を操作できませんでした")));
  }
}

function readKey(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function readTranslationCache() {
  return parseTranslationCache(readKey(TRANSLATIONS_KEY));
}

export function storeTranslations(key, slots) {
  try {
    localStorage.setItem(TRANSLATIONS_KEY, JSON.stringify(withTranslationsStored(readTranslationCache(), key, slots)));
  } catch {
    // The cache is only a saving; the translations stay on screen.
  }
}

export function readSavedWords() {
  return parseSavedWords(readKey(SAVED_WORDS_KEY));
}

// Throws when the storage refuses the write.
export function storeSavedWord(saved) {
  localStorage.setItem(SAVED_WORDS_KEY, JSON.stringify(withWordSaved(readSavedWords(), saved)));
}

export function storeShortcuts(shortcuts) {
  panel.shortcuts = shortcuts;
  try {
    localStorage.setItem(SHORTCUTS_KEY, JSON.stringify(shortcuts));
  } catch {
    // The keys then last for this page only.
  }
}
