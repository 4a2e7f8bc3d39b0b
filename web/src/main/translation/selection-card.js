// Translation of selected English text: a small "Translate" button near the
// pointer after a selection in the text viewer, the text editor or the memo,
// and the card that shows the translation (also opened by a right-click on
// a line of the transcript list).
import {
  ensure_engine_ready,
  load_live_translate_settings,
  translate_options_from_settings,
  translation_credit,
} from "../../engine-setup/index.js";
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { errorText } from "../error-text.js";
import { askPageHooks } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { card_source_text, popup_position, selection_can_translate } from "./translation-rules.js";

const t = translateText;
const FAILURE_MS = 6000;

let offerButton = null;
let card = null;

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function place_popup(node, x, y) {
  const { left, top } = popup_position(x, y, node.offsetWidth, node.offsetHeight, window.innerWidth, window.innerHeight);
  node.style.left = `${left}px`;
  node.style.top = `${top}px`;
}

export function close_translation_popups() {
  offerButton?.remove();
  offerButton = null;
  card?.remove();
  card = null;
}

export function selected_english_text() {
  const focused = document.activeElement;
  if (focused && (focused.id === "text-stage-body" || focused.id === "audio-memo-input")) {
    return focused.value.slice(focused.selectionStart ?? 0, focused.selectionEnd ?? 0);
  }
  const selection = document.getSelection();
  const stage = document.getElementById("text-stage");
  if (selection && !selection.isCollapsed && stage && selection.anchorNode && stage.contains(selection.anchorNode)) {
    return selection.toString();
  }
  return "";
}

export function offer_selection_translation(x, y) {
  const text = selected_english_text().trim();
  offerButton?.remove();
  offerButton = null;
  if (!selection_can_translate(text) || !inDesktopShell()) return;
  const offer = element("button", "selection-translate-button", t("訳す"));
  offer.type = "button";
  // Keeps the selection when the button is pressed.
  offer.addEventListener("pointerdown", (event) => event.preventDefault());
  offer.addEventListener("mousedown", (event) => event.preventDefault());
  offer.addEventListener("click", () => open_translation_card(text, x, y));
  document.body.append(offer);
  place_popup(offer, x + 8, y + 10);
  offerButton = offer;
}

// answer: the Japanese already known for the text (a translated line), or
// undefined to ask the engine. The card is built first; while the engine is
// not set up, its setup dialog then opens over the card (the dialog's layer
// stands above the popups), and the card waits under it for the outcome.
export async function open_translation_card(text, x, y, answer) {
  close_translation_popups();
  const settings = load_live_translate_settings();
  const root = settings.root ?? null;
  const current = element("div", "selection-translate-card");
  current.setAttribute("role", "dialog");
  const source = element("p", "selection-translate-source", card_source_text(text));
  source.lang = "en";
  const result = element("p", "selection-translate-result", t("翻訳中…"));
  result.lang = "ja";
  const actions = element("div", "selection-translate-actions");
  const credit = element("span", "selection-translate-credit", translation_credit);
  const copy = element("button", "selection-translate-copy", t("コピー"));
  copy.type = "button";
  copy.disabled = true;
  const close = element("button", "selection-translate-close", t("閉じる"));
  close.type = "button";
  close.addEventListener("click", close_translation_popups);
  actions.append(credit, copy, close);
  current.append(source, result, actions);
  document.body.append(current);
  card = current;
  place_popup(current, x, y + 12);

  if (answer === undefined) {
    current.classList.add("is-waiting-for-engine");
    const ready = await ensure_engine_ready(root, (message) => setStatus(message, FAILURE_MS));
    current.classList.remove("is-waiting-for-engine");
    if (!ready) {
      if (card === current) close_translation_popups();
      return;
    }
  }
  let translation = answer;
  try {
    if (translation === undefined) {
      const answers = await invoke("translate_texts", {
        texts: [text],
        options: translate_options_from_settings(settings),
        root,
      });
      translation = String(answers?.[0] ?? "");
    }
    if (card !== current) return;
    result.textContent = translation !== "" ? translation : t("訳せませんでした");
    copy.disabled = translation === "";
    copy.onclick = async () => {
      try {
        await navigator.clipboard.writeText(`${translation}\n\n${translation_credit}`);
        copy.textContent = t("コピーしました");
      } catch {
        // Without clipboard access the text stays selectable in the card.
      }
    };
    place_popup(current, x, y + 12);
  } catch (error) {
    if (card === current) result.textContent = errorText(error, t("日本語に訳せませんでした"));
  }
}

function insidePopups(target) {
  return (offerButton && offerButton.contains(target)) || (card && card.contains(target));
}

// The engine setup dialog is modal: while it is shown, presses and Escape
// belong to it, and the card waiting under it for the engine stays.
const setupDialogShown = () => document.querySelector(".es-overlay:not([hidden])") !== null;

export function init_selection_translation() {
  document.addEventListener("mouseup", (event) => {
    if (insidePopups(event.target) || setupDialogShown()) return;
    const { clientX, clientY } = event;
    setTimeout(() => offer_selection_translation(clientX, clientY), 0);
  });
  document.addEventListener("pointerdown", (event) => {
    if (!insidePopups(event.target) && !setupDialogShown()) close_translation_popups();
  });
  // Escape closes the popups wherever the focus is: the listener captures the
  // key before the focused element, since the text area stops it to go back
  // to the list. The key then goes on as it would without the popups, but
  // not past the document over the shadowing card: the window's handler
  // would close that card too, which cancels its recording and drops its take.
  let escapeKeptFromWindow = null;
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !(offerButton || card) || setupDialogShown()) return;
    escapeKeptFromWindow = askPageHooks("study-card-open") ? event : null;
    close_translation_popups();
  }, true);
  document.addEventListener("keydown", (event) => {
    if (event !== escapeKeptFromWindow) return;
    escapeKeptFromWindow = null;
    event.stopPropagation();
  });
}
