// The sentence editor: the learner corrects a misheard sentence in the
// list; the correction is written to X.srt, the blanks follow the words to
// their new places and a loaded Japanese line is translated again.
import { translateText } from "../../i18n/index.js";
import { setStatus } from "../status-line.js";
import { markStudyAction } from "../study/counting.js";
import { dictation } from "./dictation-state.js";
import { editedText, editorRows } from "./editor-rules.js";
import { retranslateSentence } from "./retranslate.js";
import {
  commitBlanks,
  currentBlanks,
  lineElement,
  remapBlanks,
  renderTranscriptLine,
  updateCaptionOverlay,
  wordList,
} from "../transcript/index.js";
import { forgetRevealed } from "../transcript/state.js";
import { currentFileKey, currentSentences, writeTranscriptCompanion } from "./transcript-link.js";

let open = null;

const brief = (key, ...args) => setStatus(translateText(key, ...args), true);

export function closeSentenceEditor() {
  if (!open) return;
  const { editor, line } = open;
  open = null;
  editor.remove();
  line.hidden = false;
}

function save(row, input) {
  const sentences = currentSentences();
  const sentence = sentences[row];
  if (!sentence) {
    closeSentenceEditor();
    return;
  }
  const text = editedText(input.value);
  if (text === "") {
    brief("英文を空にはできません");
    return;
  }
  if (text === sentence.text) {
    closeSentenceEditor();
    return;
  }
  const old = { ...sentence };
  sentence.text = text;
  dictation.results.delete(row);
  const fileKey = currentFileKey();
  if (fileKey) commitBlanks(remapBlanks(currentBlanks(), fileKey, old, sentence));
  forgetRevealed(row, wordList(old.text).map((_, index) => index));
  closeSentenceEditor();
  renderTranscriptLine(row);
  updateCaptionOverlay();
  writeTranscriptCompanion();
  markStudyAction();
  brief("英文を直しました");
  retranslateSentence(row, text);
}

export function openSentenceEditor(row) {
  const sentence = currentSentences()[row];
  const line = lineElement(row);
  if (!sentence || !line) return;
  closeSentenceEditor();
  const editor = document.createElement("div");
  editor.className = "sentence-editor";
  const input = document.createElement("textarea");
  input.className = "sentence-editor-input";
  input.lang = "en";
  input.spellcheck = true;
  input.value = sentence.text;
  input.rows = editorRows(sentence.text);
  input.setAttribute("aria-label", translateText("英文を直す"));
  const actions = document.createElement("div");
  actions.className = "sentence-editor-actions";
  const hint = document.createElement("span");
  hint.className = "sentence-editor-hint";
  hint.textContent = translateText("Enter で保存・Esc でやめる");
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.textContent = translateText("やめる");
  const saveButton = document.createElement("button");
  saveButton.type = "button";
  saveButton.className = "is-primary";
  saveButton.textContent = translateText("保存");
  actions.append(hint, cancel, saveButton);
  editor.append(input, actions);
  line.hidden = true;
  line.after(editor);
  open = { editor, line, row };
  editor.addEventListener("click", (event) => event.stopPropagation());
  cancel.addEventListener("click", closeSentenceEditor);
  saveButton.addEventListener("click", () => save(row, input));
  input.addEventListener("keydown", (event) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      closeSentenceEditor();
    } else if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      save(row, input);
    }
  });
  input.focus();
  input.setSelectionRange(input.value.length, input.value.length);
}

// A re-render of the whole list removes the editor with the old rows.
export function forgetSentenceEditor() {
  open = null;
}
