// The live-translation settings record that the translation windows share,
// and the translation options made from it.
export const LIVE_TRANSLATE_SETTINGS_KEY = "videoplayer.liveTranslate.v1";

const MODES = ["audio", "captions", "auto"];
const FORMS = ["", "polite", "plain"];

export function defaultLiveTranslateSettings() {
  return { root: null, font: 20, showSource: true, autoScroll: true, mode: "audio", form: "", easy: false, glossary: "" };
}

// The stored record laid over the defaults; a missing key or unreadable JSON
// gives the defaults.
export function parseLiveTranslateSettings(text) {
  const settings = defaultLiveTranslateSettings();
  let stored = null;
  try {
    stored = text == null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  if (stored && typeof stored === "object" && !Array.isArray(stored)) Object.assign(settings, stored);
  if (!MODES.includes(settings.mode)) settings.mode = "audio";
  if (!FORMS.includes(settings.form)) settings.form = "";
  return settings;
}

export function loadLiveTranslateSettings() {
  let text = null;
  try {
    text = localStorage.getItem(LIVE_TRANSLATE_SETTINGS_KEY);
  } catch {
    text = null;
  }
  return parseLiveTranslateSettings(text);
}

export function saveLiveTranslateSettings(settings) {
  try {
    localStorage.setItem(LIVE_TRANSLATE_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The settings then last for this page only.
  }
}

const GLOSSARY_SEPARATOR = /\s*(=>|→|=|\t)\s*/;

export function parseGlossary(text) {
  const terms = [];
  for (const line of String(text ?? "").split(/\r?\n/)) {
    const trimmed = line.trim();
    const match = GLOSSARY_SEPARATOR.exec(trimmed);
    if (!match) continue;
    const source = trimmed.slice(0, match.index).trim();
    const target = trimmed.slice(match.index + match[0].length).trim();
    if (source && target) terms.push({ source, target });
  }
  return terms;
}

export function toTranslateOptions(settings) {
  return { form: settings.form ? settings.form : null, glossary: parseGlossary(settings.glossary), easy: settings.easy === true };
}
