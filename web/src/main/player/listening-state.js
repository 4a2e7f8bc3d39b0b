// The listening mode, "normal" or "study", kept across starts.
import { LISTEN_MODE_KEY, parseListeningMode } from "./chrome-rules.js";
import { readStoredText, writeStoredText } from "./stored.js";

let mode = "study";

export function loadListeningMode() {
  mode = parseListeningMode(readStoredText(LISTEN_MODE_KEY));
}

export function currentListeningMode() {
  return mode;
}

export function storeListeningMode(next) {
  mode = next;
  writeStoredText(LISTEN_MODE_KEY, next);
}
