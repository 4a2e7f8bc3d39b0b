// The page language ("ja" or "en"), the text lookup and the page translator.
// Pages are written in Japanese; in English every Japanese text is looked up
// in the page's own text table, which the page hands over with usePageTexts
// before it translates anything. The language is read once, when this module
// loads, and stays for the life of the page: a change of language reloads the
// page.

export const UI_LANGUAGE_KEY = "videoplayer.uiLanguage.v1";

const TRANSLATED_ATTRIBUTES = ["aria-label", "title", "placeholder"];
// Only the elements carrying one of them: the page has a thousand elements
// and most carry none.
const WITH_TRANSLATED_ATTRIBUTE = TRANSLATED_ATTRIBUTES.map((name) => `[${name}]`).join(",");

export function isUiLanguage(value) {
  return value === "ja" || value === "en";
}

// The stored setting when valid, else the default from the web view's
// reported language ("ja…" in any case gives Japanese).
export function resolveUiLanguage(storedValue, browserLanguage) {
  if (isUiLanguage(storedValue)) return storedValue;
  const language = typeof browserLanguage === "string" ? browserLanguage.toLowerCase() : "";
  return language.startsWith("ja") ? "ja" : "en";
}

function storedUiLanguage() {
  try {
    return globalThis.localStorage?.getItem(UI_LANGUAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function readUiLanguage() {
  return resolveUiLanguage(storedUiLanguage(), globalThis.navigator?.language);
}

let currentLanguage = readUiLanguage();

// Japanese text -> English text of the page this module runs in.
let pageTexts = Object.freeze({});

export function usePageTexts(table) {
  pageTexts = table;
}

export function currentUiLanguage() {
  return currentLanguage;
}

// Makes `language` current and stores it when it differs from the current
// one; answers whether it did. The caller decides what follows (a reload).
export function setUiLanguage(language) {
  if (!isUiLanguage(language) || language === currentLanguage) return false;
  try {
    globalThis.localStorage?.setItem(UI_LANGUAGE_KEY, language);
  } catch {
    // The choice then lasts until the reload it triggers.
  }
  currentLanguage = language;
  return true;
}

// Replaces every "{n}" by args[n] in its ordinary text form; a placeholder
// without an argument stays as written.
export function fillPlaceholders(text, args) {
  return text.replace(/\{(\d+)\}/g, (placeholder, index) => {
    const value = args[Number(index)];
    return value === undefined ? placeholder : String(value);
  });
}

export function lookupText(key, language, table = pageTexts) {
  if (language !== "en") return key;
  return Object.hasOwn(table, key) ? table[key] : key;
}

export function translateText(key, ...args) {
  return fillPlaceholders(lookupText(key, currentLanguage), args);
}

// The English form of an attribute value whose trimmed text is a key, or
// null when it has none. Surrounding white space is not kept.
export function translatedAttribute(value, table = pageTexts) {
  if (typeof value !== "string") return null;
  const key = value.trim();
  if (key === "" || !Object.hasOwn(table, key)) return null;
  return table[key];
}

// The text node content with its trimmed text replaced by the English form,
// surrounding white space kept; null when the trimmed text is not a key.
export function translatedTextContent(content, table = pageTexts) {
  const key = content.trim();
  if (key === "" || !Object.hasOwn(table, key)) return null;
  return content.replace(key, () => table[key]);
}

// Puts the static texts below `root` into the page language. Scripts produce
// their later texts with translateText; nothing watches the document.
export function translatePage(root = document) {
  document.documentElement.lang = currentLanguage;
  if (currentLanguage !== "en") return;
  const elements = root.querySelectorAll ? root.querySelectorAll(WITH_TRANSLATED_ATTRIBUTE) : [];
  for (const element of elements) {
    for (const attribute of TRANSLATED_ATTRIBUTES) {
      const english = translatedAttribute(element.getAttribute(attribute));
      if (english !== null) element.setAttribute(attribute, english);
    }
  }
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const english = translatedTextContent(node.data);
    if (english !== null) node.data = english;
  }
}
