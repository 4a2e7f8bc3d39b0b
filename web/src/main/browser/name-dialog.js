// The name dialog: a new folder in the listed folder, or a new name for an
// entry. It stays open after a failure, with the message in the status line.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName, samePath } from "../media-kinds.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { browserState, pageLocale } from "./browser-state.js";
import { openMediaFilePath, playlistFolderIsAny } from "./entry-actions.js";
import { FAILURE_STATUS_MS, parentPath, renameSelectionRange, suggestFolderName } from "./file-ops-rules.js";
import { imagePlaylistFolder, loadImagePlaylist } from "./image-playlist.js";
import { refreshListingAfter } from "./navigation.js";

const CLOSED = { mode: null, path: null, parent: null, submitting: false };

let overlay = null;
let dialog = null;
let title = null;
let input = null;
let cancel = null;
let submit = null;
let state = { ...CLOSED };

export function initNameDialog() {
  overlay = requireElement("#fs-rename-overlay");
  dialog = requireElement("#fs-rename-dialog");
  title = requireElement("#fs-rename-title");
  input = requireElement("#fs-rename-input");
  cancel = requireElement("#fs-rename-cancel");
  submit = requireElement("#fs-rename-submit");

  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      submitNameDialog();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeNameDialog();
    }
  });
  cancel.addEventListener("click", closeNameDialog);
  submit.addEventListener("click", submitNameDialog);
  overlay.addEventListener("click", (event) => {
    if (event.target === overlay) closeNameDialog();
  });
}

export function nameDialogOpen() {
  return overlay !== null && !overlay.hidden;
}

function setTexts(heading, action) {
  title.textContent = heading;
  dialog.setAttribute("aria-label", heading);
  input.setAttribute("aria-label", heading);
  submit.textContent = action;
}

function open(mode, value, selection) {
  state = { ...CLOSED, ...mode };
  input.value = value;
  overlay.hidden = false;
  submit.disabled = false;
  requestAnimationFrame(() => {
    input.focus();
    input.setSelectionRange(selection[0], selection[1]);
  });
}

export function openNewFolderDialog(parent) {
  const folderNames = browserState.entries.filter((item) => item.kind === "dir").map((item) => item.name);
  const name = suggestFolderName(translateText("新しいフォルダ"), folderNames, pageLocale());
  setTexts(translateText("新規フォルダを作成"), translateText("作成"));
  open({ mode: "create", parent }, name, [0, name.length]);
}

export function openRenameDialog(path) {
  const name = baseName(path);
  setTexts(translateText("名前を変更"), translateText("変更"));
  open({ mode: "rename", path }, name, renameSelectionRange(name));
}

export function closeNameDialog() {
  state = { ...CLOSED };
  overlay.hidden = true;
  input.value = "";
  submit.disabled = false;
  setTexts(translateText("名前を変更"), translateText("変更"));
}

async function create(parent, name) {
  const created = await invoke("create_fs_dir", { parent, name });
  closeNameDialog();
  setStatus(translateText("フォルダを作成しました: {0}", baseName(created)), true);
  refreshListingAfter([parent]);
}

async function rename(source, newName) {
  const wasOpen = openMediaFilePath() !== null && samePath(openMediaFilePath(), source);
  const playlistFolder = playlistFolderIsAny([parentPath(source)]) ? imagePlaylistFolder() : null;
  const renamed = await invoke("rename_fs_entry", { source, newName });
  closeNameDialog();
  setStatus(translateText("名前を変更しました: {0}", baseName(renamed)), true);
  refreshListingAfter([parentPath(source)]);
  if (playlistFolder !== null) loadImagePlaylist(playlistFolder);
  if (wasOpen) openMediaPath(renamed);
}

export async function submitNameDialog() {
  if (state.mode === null || state.submitting) return;
  const name = input.value.trim();
  if (name === "") {
    setStatus(translateText("名前を入力してください"), FAILURE_STATUS_MS);
    return;
  }
  const { mode, path, parent } = state;
  if (mode === "rename" && name === baseName(path)) {
    closeNameDialog();
    return;
  }
  state.submitting = true;
  submit.disabled = true;
  try {
    if (mode === "create") await create(parent, name);
    else await rename(path, name);
  } catch (error) {
    const fallback = mode === "create" ? "フォルダの作成に失敗しました" : "名前の変更に失敗しました";
    setStatus(errorText(error, translateText(fallback)), FAILURE_STATUS_MS);
    state.submitting = false;
    submit.disabled = false;
    input.focus();
  }
}
