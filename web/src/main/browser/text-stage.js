// The text stage: a plain editor that takes the player's place for a .txt
// file and saves it back in the encoding and line breaks it was read with.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { confirm } from "../../shell/dialog.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { runPageHooks } from "../page-hooks.js";
import { cancelPlayableHandOff, unloadMediaElement } from "../playable-media.js";
import { refreshControls, refreshMediaPresence } from "../refresh-controls.js";
import { countShownFile, resetImageView, revokeObjectUrl } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { showFileBrowser } from "./navigation.js";
import { FAILURE_STATUS_MS } from "./file-ops-rules.js";
import { noteWrittenFile } from "./written-files.js";

const CLOSED = { active: false, path: null, savedText: "", encoding: "utf-8", newline: "lf", saving: false };

let stage = null;
let nameLine = null;
let body = null;
let saveButton = null;
let deleteButton = null;
let filename = null;
let state = { ...CLOSED };

// askDelete(paths) opens the delete confirmation for the shown file.
export function initTextStage(askDelete) {
  stage = requireElement("#text-stage");
  nameLine = requireElement("#text-stage-name");
  body = requireElement("#text-stage-body");
  saveButton = requireElement("#text-stage-save");
  deleteButton = requireElement("#text-stage-delete");
  filename = requireElement("#filename");

  body.addEventListener("input", updateTextStageButtons);
  body.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "s") {
      event.preventDefault();
      saveTextStage();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      showFileBrowser();
    }
  });
  requireElement("#text-stage-back").addEventListener("click", () => showFileBrowser());
  saveButton.addEventListener("click", saveTextStage);
  deleteButton.addEventListener("click", () => {
    if (state.active && !state.saving && state.path) askDelete([state.path]);
  });
}

// The path of the text file shown, or null.
export function textStagePath() {
  return state.active ? state.path : null;
}

export function textStageDirty() {
  return state.active && body.value !== state.savedText;
}

// After the shown file was deleted its text counts as saved, so leaving asks nothing.
export function markTextStageSaved() {
  state.savedText = body.value;
  updateTextStageButtons();
}

export function updateTextStageButtons() {
  saveButton.disabled = state.saving || !textStageDirty();
  deleteButton.disabled = state.saving || !state.active;
}

// True when nothing would be lost; otherwise the user's answer.
export async function confirmDiscardText() {
  if (!textStageDirty()) return true;
  const question = translateText("未保存の変更を破棄しますか？");
  if (!inDesktopShell()) return globalThis.confirm(question);
  try {
    return (await confirm(question, { kind: "warning" })) === true;
  } catch {
    return false;
  }
}

export async function openTextStage(path) {
  let answer;
  try {
    answer = await invoke("read_text_file", { path });
  } catch (error) {
    setStatus(errorText(error, translateText("ファイルを開けませんでした。")));
    return;
  }
  showTextStage(path, String(answer?.text ?? ""), answer?.encoding, answer?.newline);
}

// The player's closing steps for the file shown so far.
function closeShownFile() {
  runPageHooks("leave-file");
  runPageHooks("close-stage-tools");
  cancelPlayableHandOff();
  unloadMediaElement();
  resetImageView();
  runPageHooks("back-to-list");
  revokeObjectUrl();
}

export function showTextStage(path, text, encoding, newline) {
  countShownFile();
  closeShownFile();
  Object.assign(openState, {
    open: true,
    audio: false,
    image: false,
    textStage: true,
    currentPath: path,
    mediaKey: null,
    pendingVideoResume: null,
  });
  const name = baseName(path);
  filename.textContent = name;
  filename.title = path;
  nameLine.textContent = name;
  nameLine.title = path;
  state = {
    active: true,
    path,
    savedText: text,
    encoding: typeof encoding === "string" && encoding !== "" ? encoding : "utf-8",
    newline: newline === "crlf" ? "crlf" : "lf",
    saving: false,
  };
  body.value = text;
  body.scrollTop = 0;
  stage.hidden = false;
  document.body.classList.remove("is-audio-only", "is-image-only");
  document.body.classList.add("is-text-only");
  refreshMediaPresence();
  refreshControls();
  updateTextStageButtons();
}

export async function saveTextStage() {
  if (!state.active || !state.path || state.saving || !textStageDirty()) return;
  state.saving = true;
  updateTextStageButtons();
  const contents = body.value;
  const { path, encoding, newline } = state;
  try {
    await invoke("write_text_file", { path, contents, encoding, newline });
    if (state.path === path) state.savedText = contents;
    setStatus(translateText("保存しました"), true);
    noteWrittenFile(path);
  } catch (error) {
    setStatus(errorText(error, translateText("テキストファイルを保存できません")), FAILURE_STATUS_MS);
  }
  state.saving = false;
  updateTextStageButtons();
}

export function resetTextStage() {
  const wasActive = state.active;
  state = { ...CLOSED };
  openState.textStage = false;
  stage.hidden = true;
  nameLine.textContent = "";
  nameLine.removeAttribute("title");
  if (wasActive) filename.removeAttribute("title");
  body.value = "";
  document.body.classList.remove("is-text-only");
  updateTextStageButtons();
}
