// A text area under a transcript line with its action row (hint, cancel,
// primary button), as the dictation panel and the sentence editor use it:
// Enter (without Shift, outside composition) submits, Escape cancels, and
// no key press in it reaches the page's shortcuts.
import { translateText } from "../../i18n/index.js";

function button(text, className) {
  const made = document.createElement("button");
  made.type = "button";
  if (className) made.className = className;
  made.textContent = translateText(text);
  return made;
}

// kind: the class prefix ("dictation" or "sentence-editor"); texts are
// page-text keys. Answers {input, actions}.
export function buildTextEntry({ kind, inputClass, rows, spellcheck, value = "", placeholder, label, hint, cancel, submit, onCancel, onSubmit }) {
  const input = document.createElement("textarea");
  input.className = inputClass;
  input.lang = "en";
  input.rows = rows;
  input.spellcheck = spellcheck;
  input.value = value;
  if (placeholder) input.placeholder = translateText(placeholder);
  input.setAttribute("aria-label", translateText(label));
  const actions = document.createElement("div");
  actions.className = `${kind}-actions`;
  const hintText = document.createElement("span");
  hintText.className = `${kind}-hint`;
  hintText.textContent = translateText(hint);
  const cancelButton = button(cancel);
  const submitButton = button(submit, "is-primary");
  actions.append(hintText, cancelButton, submitButton);
  cancelButton.addEventListener("click", onCancel);
  submitButton.addEventListener("click", onSubmit);
  input.addEventListener("keydown", (event) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      onCancel();
    } else if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      onSubmit();
    }
  });
  return { input, actions };
}
