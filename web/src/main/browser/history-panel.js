// The play history of audio files and the audio stage's panel tabs (List
// and History).
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { isAudioName } from "../media-kinds.js";
import { readAudioSession } from "../player/resume.js";
import { openMediaPath } from "../show-media.js";
import { formatClock } from "./format.js";
import {
  historyDateOptions,
  historyProgress,
  readHistory,
  resumeLabel,
  withHistoryEntry,
  writeHistory,
} from "./history-store.js";
import { markStudyInteraction } from "./services.js";

let panels = null;
let historyPanel = null;
let historyList = null;
let listTab = null;
let historyTab = null;
let view = "list";

export function initHistoryPanel() {
  panels = requireElement(".audio-stage-panels");
  historyPanel = requireElement("#audio-history-panel");
  historyList = requireElement("#audio-history-list");
  listTab = requireElement("#audio-list-button");
  historyTab = requireElement("#audio-history-button");
  listTab.addEventListener("click", () => showAudioPanel("list"));
  historyTab.addEventListener("click", () => showAudioPanel("history"));
}

export function showAudioPanel(next) {
  view = next;
  const history = view === "history";
  historyPanel.hidden = !history;
  panels.classList.toggle("is-overlay-history", history);
  for (const [tab, own] of [[listTab, "list"], [historyTab, "history"]]) {
    tab.classList.toggle("is-active", view === own);
    tab.setAttribute("aria-selected", String(view === own));
  }
  if (history) renderHistory();
}

export function recordHistory(name, path) {
  if (!isAudioName(name) && !isAudioName(path ?? "")) return;
  const storage = globalThis.localStorage;
  const list = withHistoryEntry(readHistory(storage), { path: path ?? null, name, playedAt: Date.now() });
  writeHistory(storage, list);
  if (view === "history") renderHistory();
}

function pageLanguage() {
  return document.documentElement.lang || "ja";
}

function historyDate(playedAt) {
  try {
    return new Date(playedAt).toLocaleString(pageLanguage(), historyDateOptions(playedAt, Date.now()));
  } catch {
    return new Date(playedAt).toLocaleString();
  }
}

function openFromHistory(path) {
  markStudyInteraction();
  openMediaPath(path);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function historyEntry(entry, newest) {
  const item = element("li");
  const button = element("button", "audio-overlay-item audio-history-item");
  button.type = "button";
  button.title = entry.path ?? entry.name;
  button.disabled = entry.path === null;
  const time = element("time", "audio-history-date", historyDate(entry.playedAt));
  time.dateTime = new Date(entry.playedAt).toISOString();
  button.append(element("span", "audio-history-name", entry.name), time);
  if (entry.path !== null) button.addEventListener("click", () => openFromHistory(entry.path));
  item.append(button);
  if (newest && entry.path !== null) {
    const session = readAudioSession(entry.path);
    const progress = historyProgress(session, formatClock);
    item.classList.add("audio-history-latest");
    button.append(element("span", "audio-history-progress", translateText(progress.key, ...progress.args)));
    const resume = element("button", "resume-button", translateText(resumeLabel(session)));
    resume.type = "button";
    resume.title = entry.path;
    resume.addEventListener("click", () => openFromHistory(entry.path));
    item.append(resume);
  }
  return item;
}

export function renderHistory() {
  const history = readHistory(globalThis.localStorage);
  if (history.length === 0) {
    historyList.replaceChildren(element("p", "audio-overlay-empty", translateText("再生履歴はまだありません")));
    return;
  }
  historyList.replaceChildren(...history.map((entry, index) => historyEntry(entry, index === 0)));
}
