// The pages' translation settings, stored as JSON text in local storage. The
// live translation window edits them; every page that translates reads them.
export const LIVE_TRANSLATE_SETTINGS_KEY = "videoplayer.liveTranslate.v1";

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

const MODES = ["audio", "captions", "auto"];
const FORMS = ["", "polite", "plain"];

function defaults() {
  return { ...DEFAULT_LIVE_TRANSLATE_SETTINGS };
}

// The settings held by a stored text: its fields laid over the defaults
// (unknown fields carried along), with an unknown mode or form replaced.
// Anything that is not a JSON object gives the defaults.
export function settings_from_text(text) {
  if (text === null || text === undefined) return defaults();
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaults();
  }
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return defaults();
  const settings = { ...defaults(), ...stored };
  if (!MODES.includes(settings.mode)) settings.mode = "audio";
  if (!FORMS.includes(settings.form)) settings.form = "";
  return settings;
}

export function load_live_translate_settings(storage = globalThis.localStorage) {
  let text;
  try {
    text = storage?.getItem(LIVE_TRANSLATE_SETTINGS_KEY) ?? null;
  } catch {
    return defaults();
  }
  return settings_from_text(text);
}

export function save_live_translate_settings(settings, storage = globalThis.localStorage) {
  try {
    storage?.setItem(LIVE_TRANSLATE_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // A full or unavailable storage keeps the old record.
  }
}
