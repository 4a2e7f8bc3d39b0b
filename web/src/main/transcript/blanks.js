// The blanks store of this page: read at load, written after each change of
// this page, read again when another window changes it.
import { runPageHooks } from "../page-hooks.js";
import { readStoredText, writeStoredText } from "../player/stored.js";
import { BLANKS_KEY, blankedWords, parseBlanksStore } from "./blanks-store.js";

let store = parseBlanksStore("{}");

function load() {
  store = parseBlanksStore(readStoredText(BLANKS_KEY) ?? "{}");
}

export function initBlanks() {
  load();
  window.addEventListener("storage", (event) => {
    if (event.key !== BLANKS_KEY && event.key !== null) return;
    load();
    runPageHooks("blanks-changed");
  });
}

export function currentBlanks() {
  return store;
}

// Takes the store that a change (toggleBlanks, remapBlanks,
// removeBlankedSentence) answered, saves it and tells the page.
export function commitBlanks(next) {
  store = next;
  writeStoredText(BLANKS_KEY, JSON.stringify(store));
  runPageHooks("blanks-changed");
}

export function blanksOf(fileKey, sentence) {
  return blankedWords(store, fileKey, sentence);
}
