// Shared by every page: the shell's core interface (page calls, events, asset
// URLs) and the page texts in two languages.
export * from "../shell/core.js";
export {
  UI_LANGUAGE_KEY,
  currentUiLanguage,
  isUiLanguage,
  readUiLanguage,
  setUiLanguage,
  translatePage,
  translateText,
} from "./i18n.js";
export { pageTexts } from "./texts.js";
