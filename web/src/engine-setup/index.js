// The translation-engine settings and the engine check that the translation
// pages share.
export { ensureTranslationEngine } from "./engine-ready.js";
export {
  LIVE_TRANSLATE_SETTINGS_KEY,
  loadLiveTranslateSettings,
  parseGlossary,
  parseLiveTranslateSettings,
  saveLiveTranslateSettings,
  toTranslateOptions,
} from "./live-settings.js";
