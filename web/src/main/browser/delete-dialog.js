// The delete confirmation shared by the browser, the image playlist and the
// text stage, and the batch delete that follows it.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { baseName, samePath } from "../media-kinds.js";
import { setStatus } from "../status-line.js";
import {
  browserOnScreen,
  dropEntries,
  listedEntryOf,
  openFolder,
  rerenderEntries,
  shownEntries,
  showFileBrowser,
} from "./navigation.js";
import { browserState } from "./browser-state.js";
import { openMediaFilePath, playlistFolderIsAny } from "./entry-actions.js";
import { deleteFollowUp, deleteQuestion, deleteSummary, neighbourPath, parentPath, uniquePaths } from "./file-ops-rules.js";
import { imagePlaylistFolder, loadImagePlaylist } from "./image-playlist.js";
import { clearSelection } from "./selection.js";
import { markTextStageSaved, textStagePath } from "./text-stage.js";

let overlay = null;
let message = null;
let cancel = null;
let submit = null;
let state = { paths: [], deleting: false };

export function initDeleteDialog() {
  overlay = requireElement("#fs-delete-overlay");
  message = requireElement("#fs-delete-message");
  cancel = requireElement("#fs-delete-cancel");
  submit = requireElement("#fs-delete-submit");
  cancel.addEventListener("click", closeDeleteDialog);
  submit.addEventListener("click", runDelete);
  overlay.addEventListener("click", (event) => {
    if (event.target === overlay) closeDeleteDialog();
  });
}

export function deleteDialogOpen() {
  return overlay !== null && !overlay.hidden;
}

export function deleteRunning() {
  return state.deleting;
}

// Folder or file, as the listing says, whether the entry's row is built or
// not; a path the listing does not hold (an image list's item, the open text
// file) as its drawn item says.
function isFolder(path) {
  const listed = listedEntryOf(path);
  if (listed) return listed.kind === "dir";
  return [...document.querySelectorAll(".file-browser-item[data-path], .image-playlist-item[data-path]")].some(
    (item) => item.dataset.path === path && item.dataset.kind === "dir",
  );
}

export function confirmDelete(paths) {
  const targets = uniquePaths(paths);
  if (targets.length === 0) return;
  state = { paths: targets, deleting: false };
  message.textContent = deleteQuestion(targets, isFolder, baseName)
    .map((line) => translateText(line.key, ...line.args))
    .join("\n");
  submit.disabled = false;
  overlay.hidden = false;
  requestAnimationFrame(() => cancel.focus());
}

export function closeDeleteDialog() {
  if (state.deleting) return;
  overlay.hidden = true;
  state = { paths: [], deleting: false };
}

export async function runDelete() {
  if (state.deleting || state.paths.length === 0) return;
  const requested = state.paths;
  const openText = textStagePath();
  const textAmong = openText !== null && requested.some((path) => samePath(path, openText));
  const neighbour = textAmong ? neighbourPath(shownEntries(), openText) : null;
  const onScreen = browserOnScreen();
  const playlistFolder = playlistFolderIsAny(requested.map(parentPath)) ? imagePlaylistFolder() : null;

  state.deleting = true;
  submit.disabled = true;
  const deleted = [];
  let lastError = null;
  for (const path of requested) {
    try {
      await invoke("delete_fs_entry", { source: path });
      deleted.push(path);
    } catch (error) {
      lastError = error;
    }
  }
  state.deleting = false;
  closeDeleteDialog();
  clearSelection();

  const summary = deleteSummary({ requested, deleted, lastError }, baseName);
  const text = summary.error !== undefined
    ? errorText(summary.error, translateText("削除に失敗しました"))
    : translateText(summary.key, ...summary.args);
  setStatus(text, summary.clearAfter);

  const followUp = deleteFollowUp({
    deleted,
    requested,
    textPath: textAmong ? openText : null,
    mediaPath: openMediaFilePath(),
  });
  if (followUp.dropPaths.length > 0 && !onScreen) {
    dropEntries(followUp.dropPaths);
    if (browserState.currentFolder !== null) rerenderEntries();
  }
  if (followUp.closeTextStage) {
    markTextStageSaved();
    await showFileBrowser(neighbour);
    return;
  }
  if (followUp.closeMedia) await showFileBrowser();
  if (onScreen) openFolder(browserState.currentFolder);
  if (playlistFolder !== null) loadImagePlaylist(playlistFolder);
}
