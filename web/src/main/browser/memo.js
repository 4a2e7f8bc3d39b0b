// The memo of an audio file: kept in local storage by the file's key and
// mirrored into its companion X.txt.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { stopReverse } from "../player/playback.js";
import { playback } from "../player/playback-state.js";
import { isMediaReady } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { companionPath } from "./companion-paths.js";
import { writeCompanion } from "./companion-files.js";
import { FAILURE_STATUS_MS } from "./file-ops-rules.js";
import { formatClock } from "./format.js";
import { insertStamp, storedMemo, storeMemo, writesCompanion } from "./memo-rules.js";
import { markStudyAction } from "./services.js";

const SAVE_DELAY_MS = 250;
// checked: the companion X.txt has been read (or there is none to read);
// heldWrite: a save came before that and did not write the companion.
const NO_MEMO = { key: null, path: null, linked: false, readFailed: false, checked: false, heldWrite: false };

let field = null;
let stamp = null;
let video = null;
let memo = { ...NO_MEMO };
let saveTimer = null;

export function initMemo() {
  field = requireElement("#audio-memo-input");
  stamp = requireElement("#audio-memo-stamp");
  video = requireElement("#video");
  field.addEventListener("input", () => {
    markStudyAction();
    scheduleMemoSave();
  });
  field.addEventListener("blur", flushMemo);
  stamp.addEventListener("click", insertMemoTimestamp);
}

export function scheduleMemoSave() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    saveMemo();
  }, SAVE_DELAY_MS);
}

export function flushMemo() {
  if (saveTimer !== null) {
    clearTimeout(saveTimer);
    saveTimer = null;
  }
  saveMemo();
}

function saveMemo() {
  if (memo.key === null) return;
  const text = field.value;
  storeMemo(globalThis.localStorage, memo.key, text);
  if (!inDesktopShell() || !memo.path) return;
  // Until the companion has been read, writing it could replace a memo file
  // the page has not seen yet; the read's answer decides.
  if (!memo.checked) {
    memo.heldWrite = true;
    return;
  }
  if (!writesCompanion(text, memo)) return;
  memo.linked = true;
  writeCompanion(companionPath(memo.path, "txt"), text);
}

export function loadMemo(key, path) {
  flushMemo();
  memo = { ...NO_MEMO, key, path: path ?? null, checked: !inDesktopShell() || !path };
  field.disabled = false;
  stamp.disabled = false;
  field.value = storedMemo(globalThis.localStorage, key);
}

export function clearMemo() {
  flushMemo();
  memo = { ...NO_MEMO };
  field.value = "";
  field.disabled = true;
  stamp.disabled = true;
}

// The answer of the X.txt read for the open audio file `path`: a file found
// wins over the stored memo; a read that failed leaves the file alone for
// this opening and says so. Otherwise the file is written only when a save
// was held back by the read: a stored memo alone reaches X.txt on the next
// input or when the file is left.
export function applyMemoCompanion(path, result) {
  if (memo.path !== path) return;
  memo.checked = true;
  if (result.status === "rejected") {
    memo.readFailed = true;
    const detail = errorText(result.reason, baseName(companionPath(path, "txt")));
    setStatus(translateText("メモのファイルを読めなかったため、メモはファイルに書き込みません: {0}", detail), FAILURE_STATUS_MS);
    return;
  }
  if (result.value.found && memo.key !== null) {
    memo.linked = true;
    field.value = result.value.text;
    storeMemo(globalThis.localStorage, memo.key, result.value.text);
    return;
  }
  if (memo.heldWrite) saveMemo();
}

export function insertMemoTimestamp() {
  if (field.disabled || !isMediaReady()) return;
  markStudyAction();
  // Reverse play steps the paused element on animation frames: it stops too.
  if (playback.reversing) stopReverse(false);
  video.pause();
  const inserted = insertStamp(field.value, field.selectionStart, field.selectionEnd, formatClock(video.currentTime));
  field.value = inserted.value;
  field.focus();
  field.setSelectionRange(inserted.caret, inserted.caret);
  scheduleMemoSave();
}
