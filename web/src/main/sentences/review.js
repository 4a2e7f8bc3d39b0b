// The review tab: every blanked sentence of every file as a cloze text,
// played in a loop on request (opening its file first) and removed once learned.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { openMediaPath } from "../show-media.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { markStudyAction } from "../study/counting.js";
import { formatTime } from "../player/time-format.js";
import { findStoredSentence, reviewFiles, reviewJumpState, reviewRevealKey } from "./review-rules.js";
import { repeatSentence } from "./sentence-study.js";
import {
  appendCloze,
  commitBlanks,
  currentBlanks,
  removeBlankedSentence,
  renderTranscriptList,
  spanWordIndexes,
} from "../transcript/index.js";
import { currentFileKey, currentSentences } from "./transcript-link.js";

const review = { revealAll: false, reveals: new Set(), pending: null };

let panel = null;
let list = null;
let empty = null;
let revealAllButton = null;

const reviewShown = () => panel !== null && !panel.hidden;

function itemButton(className, text, title, file, sentence, action) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.textContent = text;
  button.title = translateText(title);
  button.setAttribute("aria-label", translateText(title));
  Object.assign(button.dataset, { file: file.key, start: String(sentence.start), text: sentence.text, action });
  return button;
}

function reviewItem(file, sentence) {
  const item = document.createElement("li");
  item.className = "review-item";
  const text = document.createElement("span");
  text.className = "review-text";
  text.lang = "en";
  Object.assign(text.dataset, { file: file.key, start: String(sentence.start) });
  const time = document.createElement("span");
  time.className = "review-time";
  time.textContent = formatTime(sentence.start);
  text.append(time, " ");
  appendCloze(
    text,
    sentence.text,
    new Set(sentence.words),
    (word) => review.revealAll || review.reveals.has(reviewRevealKey(file.key, sentence.start, word)),
    { word: "", blank: translateText("クリックで答えを表示"), revealedBlank: translateText("クリックで隠す") },
  );
  item.append(
    itemButton("review-play", "▶", "この文を再生して繰り返します", file, sentence, "play"),
    text,
    itemButton("review-remove", "×", "覚えたので復習から外す", file, sentence, "remove"),
  );
  return item;
}

export function renderReviewList() {
  if (!list) return;
  const scroll = list.scrollTop;
  const files = reviewFiles(currentBlanks());
  empty.hidden = files.length > 0;
  revealAllButton.hidden = files.length === 0;
  revealAllButton.textContent = translateText(review.revealAll ? "答えを隠す" : "答えをすべて表示");
  const openKey = currentFileKey();
  list.replaceChildren(
    ...files.map((file) => {
      const section = document.createElement("section");
      section.className = "review-file";
      const name = document.createElement("h4");
      name.className = "review-file-name";
      name.title = file.key;
      name.textContent = file.name;
      if (file.key === openKey) {
        const current = document.createElement("span");
        current.className = "review-file-current";
        current.textContent = translateText("再生中");
        name.append(" ", current);
      }
      const items = document.createElement("ul");
      items.className = "review-items";
      items.append(...file.sentences.map((sentence) => reviewItem(file, sentence)));
      section.append(name, items);
      return section;
    }),
  );
  list.scrollTop = scroll;
}

export const renderReviewListWhenShown = () => {
  if (reviewShown()) renderReviewList();
};

function repeatFound(start, text) {
  const index = findStoredSentence(currentSentences(), start, text);
  if (index === -1) {
    setStatus(translateText("この文が今の文字起こしに見つかりません"), true);
    return;
  }
  if (isMediaReady()) {
    repeatSentence(index);
    return;
  }
  const video = requireElement("#video");
  video.addEventListener("loadedmetadata", () => setTimeout(() => repeatSentence(index), 0), { once: true });
}

async function jump(fileKey, start, text) {
  if (fileKey === currentFileKey()) {
    repeatFound(start, text);
    return;
  }
  if (!inDesktopShell()) return;
  review.pending = { path: fileKey, start, text, time: Date.now() };
  await openMediaPath(fileKey);
  // A file that is gone (or refused) was not opened; the status line says so.
  if (currentFileKey() !== fileKey) review.pending = null;
}

// Run after every replacement of the transcript.
export function serveReviewJump() {
  const pending = review.pending;
  const state = reviewJumpState(pending, currentFileKey(), Date.now());
  if (state === "none") return;
  review.pending = null;
  if (state === "serve") repeatFound(pending.start, pending.text);
}

function onListClick(event) {
  const button = event.target.closest("button[data-action]");
  if (button) {
    const { file, text, action } = button.dataset;
    const start = Number(button.dataset.start);
    if (action === "play") {
      jump(file, start, text);
      return;
    }
    commitBlanks(removeBlankedSentence(currentBlanks(), file, start, text));
    renderReviewList();
    if (file === currentFileKey()) renderTranscriptList();
    return;
  }
  const blank = event.target.closest(".cloze-blank");
  const holder = blank?.closest(".review-text");
  if (!holder) return;
  const key = reviewRevealKey(holder.dataset.file, Number(holder.dataset.start), spanWordIndexes(blank.dataset)[0]);
  if (review.reveals.has(key)) review.reveals.delete(key);
  else review.reveals.add(key);
  markStudyAction();
  renderReviewList();
}

export function initReview() {
  panel = requireElement("#audio-review-panel");
  list = requireElement("#review-list");
  empty = requireElement("#review-empty");
  revealAllButton = requireElement("#review-reveal-all");
  list.addEventListener("click", onListClick);
  revealAllButton.addEventListener("click", () => {
    review.revealAll = !review.revealAll;
    if (!review.revealAll) review.reveals.clear();
    renderReviewList();
  });
}
