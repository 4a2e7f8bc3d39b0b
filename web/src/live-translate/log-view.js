// The log: one bubble per line, merged by segment id, following the bottom
// while the reader is there and counting new lines while not.
import { translateText } from "../i18n/index.js";
import { ui } from "./elements.js";
import { historySaver, saveSettings, state } from "./page-state.js";
import { LIVE_TRANSLATE_FONT_LIMITS, stepFontSize } from "./font-size.js";

const NEAR_BOTTOM_PX = 80;
// Bubbles sit in groups of this many, so that dropping the oldest one moves
// the bubbles of its own group and the groups, not every bubble of the log.
const GROUP_SIZE = 64;
const SOURCE_SCALE = 0.66;

const pad2 = (value) => String(value).padStart(2, "0");

export function clockText(ms) {
  const date = new Date(ms);
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

function nearBottom() {
  return ui.log.scrollHeight - ui.log.scrollTop - ui.log.clientHeight < NEAR_BOTTOM_PX;
}

function element(tag, className) {
  const made = document.createElement(tag);
  made.className = className;
  return made;
}

function makeBubble(entry) {
  const root = element("article", "lt-bubble");
  root.dataset.id = String(entry.id);
  const ja = element("p", "lt-ja");
  const en = element("p", "lt-en");
  en.lang = "en";
  const meta = element("p", "lt-meta");
  const origin = element("span", "lt-origin");
  const time = element("span", "lt-time");
  meta.append(origin, time);
  root.append(ja, en, meta);
  return { root, ja, en, origin, time, sourceShown: null };
}

function sourceVisible(bubble) {
  return state.settings.showSource || bubble.sourceShown === true;
}

function paintBubble(bubble, entry) {
  bubble.root.classList.toggle("is-pending", !entry.done);
  bubble.root.classList.toggle("is-failed", entry.failed === true);
  bubble.ja.textContent = entry.failed ? translateText("訳せませんでした") : entry.ja === "" ? "…" : entry.ja;
  bubble.en.textContent = entry.en;
  bubble.en.hidden = entry.en === "" || !sourceVisible(bubble);
  const youtube = entry.origin === "youtube";
  bubble.origin.textContent = translateText(youtube ? "YouTube字幕" : "PC音声");
  bubble.origin.classList.toggle("is-youtube", youtube);
  bubble.time.textContent = clockText(entry.at);
}

function appendBubble(root) {
  let group = ui.log.lastElementChild;
  if (!group?.classList.contains("lt-group") || group.childElementCount >= GROUP_SIZE) {
    group = element("div", "lt-group");
    ui.log.append(group);
  }
  group.append(root);
}

function removeBubbles(ids) {
  for (const id of ids) {
    const root = state.bubbles.get(id)?.root;
    const group = root?.parentElement;
    root?.remove();
    if (group && group.childElementCount === 0) group.remove();
    state.bubbles.delete(id);
  }
}

// Creates or refreshes the line's bubble.
function renderEntry(entry) {
  let bubble = state.bubbles.get(entry.id);
  if (!bubble) {
    bubble = makeBubble(entry);
    state.bubbles.set(entry.id, bubble);
    appendBubble(bubble.root);
    ui.empty.hidden = true;
  }
  paintBubble(bubble, entry);
}

function scrollToBottom() {
  ui.log.scrollTop = ui.log.scrollHeight;
  state.unseen = 0;
  ui.newMessages.hidden = true;
}

export function mergeSegment(segment) {
  if (segment === null || typeof segment !== "object" || typeof segment.id !== "number") return;
  const follow = state.settings.autoScroll && nearBottom();
  const { entry, isNew, removed } = state.history.merge(segment, Date.now());
  removeBubbles(removed);
  renderEntry(entry);
  historySaver.schedule();
  if (follow) {
    scrollToBottom();
  } else if (isNew) {
    state.unseen += 1;
    ui.newMessages.textContent = translateText("↓ 新しいメッセージ {0}件", state.unseen);
    ui.newMessages.hidden = false;
  }
}

export function showStoredHistory(history) {
  state.history = history;
  for (const entry of history.values()) renderEntry(entry);
  scrollToBottom();
}

export function clearLog() {
  removeBubbles([...state.bubbles.keys()]);
  state.history.clear();
  ui.empty.hidden = false;
  ui.newMessages.hidden = true;
  state.unseen = 0;
  historySaver.schedule();
}

export function applyLogSettings() {
  const font = state.settings.font;
  ui.log.style.setProperty("--lt-font", `${font}px`);
  ui.log.style.setProperty("--lt-source-font", `${font * SOURCE_SCALE}px`);
  ui.source.setAttribute("aria-pressed", String(state.settings.showSource));
  for (const [id, bubble] of state.bubbles) paintBubble(bubble, state.history.get(id));
}

function changeFont(direction) {
  state.settings.font = stepFontSize(state.settings.font, direction, LIVE_TRANSLATE_FONT_LIMITS);
  saveSettings();
  applyLogSettings();
}

function flipSource() {
  state.settings.showSource = !state.settings.showSource;
  for (const bubble of state.bubbles.values()) bubble.sourceShown = null;
  saveSettings();
  applyLogSettings();
}

function hasSelection() {
  return (window.getSelection()?.toString() ?? "").trim() !== "";
}

export function bubbleIdAt(target) {
  const root = target instanceof Element ? target.closest(".lt-bubble") : null;
  return root ? Number(root.dataset.id) : null;
}

export function wireLogView() {
  ui.fontDown.addEventListener("click", () => changeFont(-1));
  ui.fontUp.addEventListener("click", () => changeFont(1));
  ui.source.addEventListener("click", flipSource);
  ui.newMessages.addEventListener("click", scrollToBottom);
  ui.log.addEventListener("scroll", () => {
    if (nearBottom()) {
      state.unseen = 0;
      ui.newMessages.hidden = true;
    }
  });
  ui.log.addEventListener("click", (event) => {
    if (state.settings.showSource || hasSelection()) return;
    const id = bubbleIdAt(event.target);
    const bubble = id === null ? null : state.bubbles.get(id);
    if (!bubble) return;
    bubble.sourceShown = !(bubble.sourceShown === true);
    paintBubble(bubble, state.history.get(id));
  });
  ui.clear.addEventListener("click", clearLog);
}
