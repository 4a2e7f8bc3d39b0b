// File operations that end in the status line and a refresh: moving an entry
// into a folder and extracting a ZIP file.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { errorText } from "../error-text.js";
import { baseName, samePath } from "../media-kinds.js";
import { openState } from "../open-state.js";
import { openMediaPath } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { browserShown, openFolder, refreshListingAfter } from "./navigation.js";
import { browserState } from "./browser-state.js";
import { canMoveTo, FAILURE_STATUS_MS, parentPath } from "./file-ops-rules.js";
import { imagePlaylistFolder, loadImagePlaylist } from "./image-playlist.js";

// The open audio, video or image file (not a text file in the text stage).
export function openMediaFilePath() {
  return openState.open && !openState.textStage ? openState.currentPath : null;
}

// Whether the image playlist lists one of these folders.
export function playlistFolderIsAny(folders) {
  const folder = imagePlaylistFolder();
  return folder !== null && folders.some((candidate) => candidate !== null && samePath(candidate, folder));
}

export async function moveEntryTo(source, dest, kind) {
  if (!canMoveTo(source, kind, dest)) {
    setStatus(translateText("そこへは移動できません"), FAILURE_STATUS_MS);
    return;
  }
  const wasOpen = samePath(openMediaFilePath() ?? "", source) && openMediaFilePath() !== null;
  const playlistFolder = playlistFolderIsAny([parentPath(source), dest]) ? imagePlaylistFolder() : null;
  let moved;
  try {
    moved = await invoke("move_fs_entry", { source, destDir: dest });
  } catch (error) {
    setStatus(errorText(error, translateText("移動に失敗しました")), FAILURE_STATUS_MS);
    return;
  }
  setStatus(translateText("移動しました: {0}", baseName(moved)), true);
  refreshListingAfter([parentPath(source), dest]);
  if (playlistFolder !== null) loadImagePlaylist(playlistFolder);
  if (wasOpen) openMediaPath(moved);
}

export async function extractZipEntry(path) {
  if (!/\.zip$/i.test(String(path).trim())) return;
  setStatus(translateText("解凍中…"), true);
  let folder;
  try {
    folder = await invoke("extract_zip_archive", { path });
  } catch (error) {
    setStatus(errorText(error, translateText("ZIP の解凍に失敗しました")));
    return;
  }
  setStatus(translateText("解凍しました: {0}", baseName(folder)), true);
  if (browserState.currentFolder !== null && browserShown()) openFolder(browserState.currentFolder);
}
