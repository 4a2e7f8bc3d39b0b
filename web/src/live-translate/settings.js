// The live translation settings record, shared with the other pages that
// start translations: stored whole as JSON, laid over the defaults on read.
import { parseGlossary } from "./glossary.js";

export const LIVE_TRANSLATE_SETTINGS_KEY = "videoplayer.liveTranslate.v1";
export const LIVE_MODES = ["audio", "captions", "auto"];
export const TRANSLATION_FORMS = ["", "polite", "plain"];

export const DEFAULT_LIVE_TRANSLATE_SETTINGS = Object.freeze({
  root: null,
  font: 20,
  showSource: true,
  autoScroll: true,
  mode: "audio",
  form: "",
  easy: false,
  glossary: "",
});

export function parseLiveTranslateSettings(text) {
  let stored = null;
  try {
    stored = text == null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  const settings = { ...DEFAULT_LIVE_TRANSLATE_SETTINGS };
  if (stored && typeof stored === "object" && !Array.isArray(stored)) Object.assign(settings, stored);
  if (!LIVE_MODES.includes(settings.mode)) settings.mode = "audio";
  if (!TRANSLATION_FORMS.includes(settings.form)) settings.form = "";
  return settings;
}

export function loadLiveTranslateSettings(storage = globalThis.localStorage) {
  try {
    return parseLiveTranslateSettings(storage?.getItem(LIVE_TRANSLATE_SETTINGS_KEY) ?? null);
  } catch {
    return { ...DEFAULT_LIVE_TRANSLATE_SETTINGS };
  }
}

export function saveLiveTranslateSettings(settings, storage = globalThis.localStorage) {
  try {
    storage?.setItem(LIVE_TRANSLATE_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The settings then last for this page only.
  }
}

export function toTranslateOptions(settings) {
  return {
    form: settings.form === "" ? null : settings.form,
    glossary: parseGlossary(settings.glossary),
    easy: settings.easy === true,
  };
}
