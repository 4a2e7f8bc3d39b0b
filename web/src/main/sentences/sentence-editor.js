// The sentence editor: the learner corrects a misheard sentence in the
// list; the correction is written to X.srt, the blanks follow the words to
// their new places and a loaded Japanese line is translated again.
import { translateText } from "../../i18n/index.js";
import { setStatus } from "../status-line.js";
import { markStudyAction } from "../study/counting.js";
import { dictation } from "./dictation-state.js";
import { editedText, editorRows } from "./editor-rules.js";
import { retranslateSentence } from "./retranslate.js";
import { buildTextEntry } from "./text-entry.js";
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
  // It lives until saved, cancelled or replaced, wherever the list scrolls.
  editor.dataset.keepsRow = "";
  const { input, actions } = buildTextEntry({
    kind: "sentence-editor",
    inputClass: "sentence-editor-input",
    rows: editorRows(sentence.text),
    spellcheck: true,
    value: sentence.text,
    label: "英文を直す",
    hint: "Enter で保存・Esc でやめる",
    cancel: "やめる",
    submit: "保存",
    onCancel: closeSentenceEditor,
    onSubmit: () => save(row, input),
  });
  editor.append(input, actions);
  line.hidden = true;
  line.after(editor);
  open = { editor, line, row };
  editor.addEventListener("click", (event) => event.stopPropagation());
  input.focus();
  input.setSelectionRange(input.value.length, input.value.length);
}

// A re-render of the whole list removes the editor with the old rows.
export function forgetSentenceEditor() {
  open = null;
}
