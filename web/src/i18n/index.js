// The shared asset every page loads: the page language with its text lookup
// (each page brings its own text table) and, for the other assets that import
// it from here, the shell's core interface (page calls, events, asset URLs).
// Page sources import the core as "shell/core.js"; the build maps that to
// this asset, so a page has one copy of it.
export * from "../shell/core.js";
export {
  UI_LANGUAGE_KEY,
  currentUiLanguage,
  isUiLanguage,
  readUiLanguage,
  setUiLanguage,
  translatePage,
  translateText,
  usePageTexts,
} from "./i18n.js";
