// The caption list: one row per cue with clickable words, the active and
// repeated rows, follow mode, and seeking and looping from the rows.
import { translateText } from "../i18n/index.js";
import { activeRowAt, cueTimeText, fallbackTokens, repeatRange, segmentTokens } from "./panel-rules.js";
import { control, markStudyAction, panel } from "./panel-state.js";
import { openWordPopup } from "./word-popup.js";

let list = null;
let followButton = null;
const segmenters = new Map();

function segmenterFor(lang) {
  if (!segmenters.has(lang)) {
    let segmenter = null;
    try {
      segmenter = typeof Intl.Segmenter === "function" ? new Intl.Segmenter(lang, { granularity: "word" }) : null;
    } catch {
      segmenter = null;
    }
    segmenters.set(lang, segmenter);
  }
  return segmenters.get(lang);
}

function tokensOf(text) {
  const segmenter = segmenterFor(panel.lang);
  return segmenter ? segmentTokens(segmenter.segment(text)) : fallbackTokens(text);
}

function lineOf(cue) {
  const line = document.createElement("div");
  line.className = "ys-line";
  line.title = translateText("ここから再生");
  const time = document.createElement("span");
  time.className = "ys-time";
  time.textContent = cueTimeText(cue.start);
  line.append(time);
  const text = document.createElement("span");
  text.className = "ys-text";
  for (const token of tokensOf(cue.text)) {
    if (token.word) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "ys-token";
      button.textContent = token.text;
      text.append(button);
    } else {
      text.append(document.createTextNode(token.text));
    }
  }
  line.append(text);
  return line;
}

function repeatButtonOf(repeating) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "ys-repeat";
  button.setAttribute("aria-pressed", String(repeating));
  const label = translateText(repeating ? "リピートを解除" : "この文を繰り返す");
  button.setAttribute("aria-label", label);
  button.title = label;
  button.textContent = "⟲";
  if (repeating) {
    const word = document.createElement("span");
    word.className = "ys-repeat-word";
    word.textContent = translateText("解除");
    button.append(word);
  }
  return button;
}

function translationLineOf(index) {
  const slot = panel.showTranslations && panel.slots ? panel.slots[index] : "";
  if (!slot) return null;
  const ja = document.createElement("div");
  ja.className = "ys-ja";
  ja.lang = "ja";
  ja.textContent = slot;
  return ja;
}

export function drawList() {
  const rows = panel.cues.map((cue, index) => {
    const row = document.createElement("li");
    row.className = "ys-row";
    row.dataset.index = String(index);
    row.classList.toggle("is-repeating", panel.repeatingRow === index);
    const body = document.createElement("div");
    body.className = "ys-row-body";
    body.append(lineOf(cue));
    const ja = translationLineOf(index);
    if (ja) body.append(ja);
    row.append(body, repeatButtonOf(panel.repeatingRow === index));
    return row;
  });
  list.replaceChildren(...rows);
  panel.activeRow = null;
  refreshActiveRow(true);
}

export function redrawTranslation(index) {
  const body = list.children[index]?.querySelector(".ys-row-body");
  if (!body) return;
  body.querySelector(".ys-ja")?.remove();
  const ja = translationLineOf(index);
  if (ja) body.append(ja);
}

export function refreshActiveRow(force = false) {
  const row = activeRowAt(panel.cues, panel.time);
  if (row === panel.activeRow && !force) return;
  list.querySelector(".ys-row.is-active")?.classList.remove("is-active");
  panel.activeRow = row;
  if (row == null) return;
  const element = list.children[row];
  element?.classList.add("is-active");
  if (panel.follow && element && row !== null) element.scrollIntoView({ block: "nearest" });
}

export function refreshFollowButton() {
  followButton.disabled = panel.follow || panel.cues.length === 0;
}

export function setFollow(follow, centre = false) {
  panel.follow = follow;
  refreshFollowButton();
  if (follow && centre && panel.activeRow != null) {
    list.children[panel.activeRow]?.scrollIntoView({ block: "center" });
  }
}

// The first row whose box shows in the list, or null.
export function firstVisibleRow() {
  const box = list.getBoundingClientRect();
  for (const row of list.children) {
    const rect = row.getBoundingClientRect();
    if (rect.bottom > box.top && rect.top < box.bottom) return Number(row.dataset.index);
  }
  return null;
}

export function repeatRow(index) {
  markStudyAction();
  setFollow(true);
  panel.repeatingRow = index;
  control({ type: "loop", ...repeatRange(panel.cues, index) });
  drawList();
}

export function clearRepeat() {
  panel.repeatingRow = null;
  control({ type: "clearLoop" });
  drawList();
}

export function playRow(index) {
  markStudyAction();
  setFollow(true);
  if (panel.repeatingRow != null && panel.repeatingRow !== index) clearRepeat();
  control({ type: "seek", time: panel.cues[index].start });
  control({ type: "play" });
}

export function goToRow(index) {
  if (panel.repeatingRow != null) repeatRow(index);
  else playRow(index);
}

function onListClick(event) {
  const row = event.target.closest(".ys-row");
  if (!row || !list.contains(row)) return;
  const index = Number(row.dataset.index);
  if (event.target.closest(".ys-repeat")) {
    if (panel.repeatingRow === index) clearRepeat();
    else repeatRow(index);
    return;
  }
  const token = event.target.closest(".ys-token");
  if (token) {
    openWordPopup(token, panel.cues[index]);
    return;
  }
  playRow(index);
}

function leaveFollow() {
  if (panel.cues.length > 0 && panel.follow) setFollow(false);
}

export function initCaptionList() {
  list = document.querySelector("#ys-list");
  followButton = document.querySelector("#ys-follow");
  list.addEventListener("click", onListClick);
  list.addEventListener("wheel", leaveFollow, { passive: true });
  list.addEventListener("touchmove", leaveFollow, { passive: true });
  list.addEventListener("pointerdown", (event) => {
    if (event.target === list) leaveFollow();
  });
  followButton.addEventListener("click", () => setFollow(true, true));
}
