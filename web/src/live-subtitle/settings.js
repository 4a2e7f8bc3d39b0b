// The subtitle strip's own settings: text size and whether the English
// source shows. Stored values are taken as they are.
export const SUBTITLE_SETTINGS_KEY = "videoplayer.liveSubtitle.v1";
export const SUBTITLE_FONT_LIMITS = { min: 16, max: 64 };
export const DEFAULT_SUBTITLE_SETTINGS = Object.freeze({ font: 28, showSource: false });

export function parseSubtitleSettings(text) {
  try {
    const stored = text == null ? null : JSON.parse(text);
    if (stored && typeof stored === "object" && !Array.isArray(stored)) {
      return { ...DEFAULT_SUBTITLE_SETTINGS, ...stored };
    }
  } catch {
    // The defaults.
  }
  return { ...DEFAULT_SUBTITLE_SETTINGS };
}

export function loadSubtitleSettings(storage = globalThis.localStorage) {
  try {
    return parseSubtitleSettings(storage?.getItem(SUBTITLE_SETTINGS_KEY) ?? null);
  } catch {
    return { ...DEFAULT_SUBTITLE_SETTINGS };
  }
}

export function saveSubtitleSettings(settings, storage = globalThis.localStorage) {
  try {
    storage?.setItem(SUBTITLE_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Kept for this page only.
  }
}
