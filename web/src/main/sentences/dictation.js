// Dictation: the mode that hides the English of the list, the rows the
// learner uncovered, and the panel under a row where the heard sentence is
// written and checked word by word.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { setStatus } from "../status-line.js";
import { markStudyAction } from "../study/counting.js";
import { dictationMarkClass } from "./dictation-rules.js";
import { dictation } from "./dictation-state.js";
import { openGuide, closeGuide } from "./guides.js";
import { scoreSpokenWords } from "./spoken-score.js";
import { buildTextEntry } from "./text-entry.js";
import {
  lineElement,
  renderTranscriptLine,
  renderTranscriptList,
  rowElement,
  updateCaptionOverlay,
} from "../transcript/index.js";
import { currentSentences, transcriptSection } from "./transcript-link.js";
import { refreshSentenceTools } from "./sentence-tools.js";

export const HIDE_ENGLISH_KEY = "videoplayer.hideEnglish.v1";


let modeButton = null;

const brief = (key, ...args) => setStatus(translateText(key, ...args), true);

export const isLineHidden = (row) => dictation.on && !dictation.revealed.has(row);

export function revealRow(row) {
  dictation.revealed.add(row);
  renderTranscriptLine(row);
  markStudyAction();
}

export function applyDictationMarks(line, row) {
  const flags = dictation.results.get(row);
  if (!flags) return;
  for (const word of line.querySelectorAll("[data-word]")) {
    const indexes = (word.dataset.words ?? word.dataset.word).split(",").map(Number);
    word.classList.add(dictationMarkClass(flags, indexes));
  }
}

function showMode() {
  modeButton.setAttribute("aria-pressed", String(dictation.on));
  modeButton.classList.toggle("is-active", dictation.on);
  transcriptSection().classList.toggle("is-hiding-english", dictation.on);
}

export function closeDictationPanel() {
  if (!dictation.panel) return;
  const { panel, row } = dictation.panel;
  dictation.panel = null;
  panel.remove();
  const tool = toolOf(row);
  tool?.classList.remove("is-on");
  tool?.setAttribute("aria-expanded", "false");
}

const toolOf = (row) => rowElement(row)?.querySelector(".audio-transcript-dictation") ?? null;

function check(row, input, resultArea) {
  const answer = input.value;
  if (answer.trim() === "") {
    brief("聞き取れた英文を書いてから押してください");
    return;
  }
  const sentence = currentSentences()[row];
  if (!sentence) return;
  const scored = scoreSpokenWords(sentence.text, answer);
  dictation.results.set(row, scored.words.map((word) => word.ok));
  dictation.revealed.add(row);
  renderTranscriptLine(row);
  markStudyAction();
  resultArea.textContent = scored.extra.length > 0 ? translateText("ちがう・余分な語: {0}", scored.extra.join(", ")) : "";
}

export function toggleDictationPanel(row) {
  if (dictation.panel?.row === row) {
    closeDictationPanel();
    return;
  }
  closeDictationPanel();
  const line = lineElement(row);
  const item = rowElement(row);
  if (!line || !item) return;
  const panel = document.createElement("div");
  panel.className = "dictation-panel";
  // Its typed answer stays while the list scrolls it far away.
  panel.dataset.keepsRow = "";
  const time = line.querySelector(".audio-transcript-time");
  panel.style.setProperty("--dictation-indent", `${(time?.offsetWidth ?? 0) + 4}px`);
  const resultArea = document.createElement("p");
  resultArea.className = "dictation-result";
  resultArea.setAttribute("aria-live", "polite");
  const { input, actions } = buildTextEntry({
    kind: "dictation",
    inputClass: "dictation-input",
    rows: 2,
    spellcheck: false,
    placeholder: "聞き取れた英文を書いてください",
    label: "聞き取れた英文",
    hint: "Enter で答え合わせ・Esc で閉じる",
    cancel: "閉じる",
    submit: "正解を見る",
    onCancel: closeDictationPanel,
    onSubmit: () => check(row, input, resultArea),
  });
  panel.append(input, actions, resultArea);
  item.append(panel);
  dictation.panel = { panel, row };
  const tool = toolOf(row);
  tool?.classList.add("is-on");
  tool?.setAttribute("aria-expanded", "true");
  panel.addEventListener("click", (event) => event.stopPropagation());
  input.focus();
}

// The transcript was replaced: reveals and results belong to the old one.
export function forgetDictation() {
  dictation.revealed.clear();
  dictation.results.clear();
  dictation.panel = null;
}

export function toggleDictationMode() {
  dictation.on = !dictation.on;
  try {
    localStorage.setItem(HIDE_ENGLISH_KEY, dictation.on ? "on" : "off");
  } catch {
    // Storage refused: the mode lasts for the page.
  }
  dictation.revealed.clear();
  dictation.results.clear();
  showMode();
  closeDictationPanel();
  renderTranscriptList();
  updateCaptionOverlay();
  if (dictation.on) openGuide("dictation", true);
  else closeGuide("dictation");
  refreshSentenceTools();
  brief(
    dictation.on
      ? "ディクテーション：英文をかくしました。文の右のキーボードのボタンで書き取れます"
      : "ディクテーションを終えました。英文をすべて表示しています",
  );
}

export function initDictation() {
  modeButton = requireElement("#sentence-hide-en");
  try {
    dictation.on = localStorage.getItem(HIDE_ENGLISH_KEY) === "on";
  } catch {
    dictation.on = false;
  }
  showMode();
  modeButton.addEventListener("click", toggleDictationMode);
  if (dictation.on && currentSentences().length > 0) renderTranscriptList();
}
