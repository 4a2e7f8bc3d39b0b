// Translating the captions into Japanese in small batches, starting where
// the user is looking; each answered batch is drawn at once and the finished
// list is cached per video and caption track.
import {
  ensure_engine_ready,
  load_live_translate_settings,
  translate_options_from_settings,
} from "../engine-setup/index.js";
import { translateText } from "../i18n/index.js";
import { errorText } from "../main/error-text.js";
import { invoke } from "../shell/core.js";
import { drawList, firstVisibleRow, redrawTranslation } from "./caption-list.js";
import { nextBatch, translateButtonState, translationCacheKey } from "./panel-rules.js";
import { markStudyAction, panel, setMessage, storeTranslations } from "./panel-state.js";

let button = null;

export function refreshTranslateButton() {
  const state = translateButtonState({
    translating: panel.translating,
    cueCount: panel.cues.length,
    slots: panel.slots,
    showTranslations: panel.showTranslations,
  });
  button.disabled = state.disabled;
  button.textContent = translateText(state.text);
}

export function currentCacheKey() {
  return translationCacheKey(panel.videoId, panel.rawLang, panel.cues);
}

const filledCount = (slots) => slots.filter((slot) => !!slot).length;

function progress(slots) {
  setMessage(translateText("日本語に訳しています… {0}/{1}", filledCount(slots), slots.length));
}

async function runTranslation() {
  const settings = load_live_translate_settings();
  if (!(await ensure_engine_ready(settings.root, setMessage))) return;
  if (panel.translating || panel.cues.length === 0) return;
  const key = currentCacheKey();
  const slots = panel.slots && panel.slots.length === panel.cues.length ? panel.slots : panel.cues.map(() => "");
  panel.slots = slots;
  if (!panel.showTranslations) {
    panel.showTranslations = true;
    drawList();
  }
  panel.translating = true;
  markStudyAction();
  refreshTranslateButton();
  progress(slots);
  const options = { ...translate_options_from_settings(settings), sourceLang: panel.rawLang || "en" };
  const stillCurrent = () => currentCacheKey() === key && panel.slots === slots;
  let translatedHere = 0;
  try {
    for (;;) {
      const batch = nextBatch(slots, firstVisibleRow() ?? panel.activeRow ?? 0);
      if (batch.length === 0) break;
      const texts = batch.map((index) => panel.cues[index].text);
      const answer = await invoke("translate_texts", { texts, options, root: settings.root ?? null });
      if (!stillCurrent()) return;
      batch.forEach((index, at) => {
        slots[index] = typeof answer?.[at] === "string" ? answer[at] : "";
        redrawTranslation(index);
      });
      translatedHere += batch.length;
      progress(slots);
      // A batch answered with only empty texts would be asked again forever.
      if (batch.every((index) => !slots[index])) break;
    }
    storeTranslations(key, slots);
    setMessage("");
  } catch (error) {
    if (!stillCurrent()) return;
    if (translatedHere === 0) {
      panel.slots = null;
      drawList();
    }
    setMessage(errorText(error, translateText("日本語に訳せませんでした")));
  } finally {
    if (stillCurrent() || panel.slots === null) {
      panel.translating = false;
      refreshTranslateButton();
    }
  }
}

export function pressTranslate() {
  if (button.disabled) return;
  if (panel.slots && panel.slots.length > 0 && panel.slots.every((slot) => !!slot)) {
    panel.showTranslations = !panel.showTranslations;
    drawList();
    refreshTranslateButton();
    return;
  }
  runTranslation();
}

export function initTranslationRun() {
  button = document.querySelector("#ys-translate");
  button.addEventListener("click", pressTranslate);
}
