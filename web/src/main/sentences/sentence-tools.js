// The sentence tools bar: previous, next, the repeating and dictation
// modes with their guides, and the states and titles of its buttons.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { shortcutKeyLabel } from "../player/shortcut-rules.js";
import { dictation } from "./dictation-state.js";
import { closeGuide, openGuide } from "./guides.js";
import { sentenceKeys } from "./sentence-keys-state.js";
import { stepSentence, toggleRepeatingMode } from "./sentence-study.js";
import { sentenceStudy } from "./study-state.js";
import { refreshReviewBadge } from "./review-badge.js";
import { currentSentences } from "./transcript-link.js";

let prevButton = null;
let nextButton = null;
let pauseButton = null;
let hideButton = null;

function keyTitle(text, key) {
  const title = translateText(text);
  return key ? `${title}（${shortcutKeyLabel(key)}）` : title;
}

export function refreshSentenceTitles() {
  prevButton.title = keyTitle("前の文へ", sentenceKeys.keys.prev);
  nextButton.title = keyTitle("次の文へ", sentenceKeys.keys.next);
}

export function refreshSentenceTools() {
  if (!prevButton) return;
  const empty = currentSentences().length === 0;
  prevButton.disabled = empty;
  nextButton.disabled = empty;
  pauseButton.disabled = empty && !sentenceStudy.repeatingMode;
  pauseButton.setAttribute("aria-pressed", String(sentenceStudy.repeatingMode));
  pauseButton.classList.toggle("is-active", sentenceStudy.repeatingMode);
  hideButton.disabled = empty && !dictation.on;
  refreshReviewBadge();
}

export function initSentenceTools() {
  prevButton = requireElement("#sentence-prev");
  nextButton = requireElement("#sentence-next");
  pauseButton = requireElement("#sentence-pause");
  hideButton = requireElement("#sentence-hide-en");
  prevButton.addEventListener("click", () => stepSentence(-1));
  nextButton.addEventListener("click", () => stepSentence(1));
  pauseButton.addEventListener("click", () => {
    if (toggleRepeatingMode()) openGuide("repeating", true);
    else closeGuide("repeating");
    refreshSentenceTools();
  });
  refreshSentenceTitles();
  refreshSentenceTools();
}
