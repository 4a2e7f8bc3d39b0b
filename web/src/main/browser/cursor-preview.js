// Cursor files (.cur) as pictures: the back end answers a PNG, the page keeps
// one object URL per path for the life of the page and uses it for the tiles
// and for the image stage.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { errorText } from "../error-text.js";
import { baseName } from "../media-kinds.js";
import { showMedia } from "../show-media.js";
import { setStatus } from "../status-line.js";
import { browserState } from "./browser-state.js";
import { cursorIcon } from "./icons.js";
import { setThumbnail } from "./thumbnail-image.js";

export const cursorPreviewUrls = new Map();

// A failure is passed on and nothing is kept, so the next try asks again.
export async function cursorPreviewUrl(path) {
  const cached = cursorPreviewUrls.get(path);
  if (cached) return cached;
  const bytes = await invoke("read_cursor_png", { path });
  const blob = new Blob([Uint8Array.from(bytes)], { type: "image/png" });
  const url = URL.createObjectURL(blob);
  cursorPreviewUrls.set(path, url);
  return url;
}

export async function showCursorThumbnail(renderSerial, tile, iconSlot, path) {
  try {
    const url = await cursorPreviewUrl(path);
    if (browserState.renderSerial !== renderSerial || !tile.isConnected) return;
    setThumbnail(tile, iconSlot, url);
  } catch {
    if (tile.isConnected) iconSlot.replaceChildren(cursorIcon());
  }
}

export async function openCursorFile(path) {
  let url;
  try {
    url = await cursorPreviewUrl(path);
  } catch (error) {
    setStatus(errorText(error, translateText("ファイルを開けませんでした。")));
    return;
  }
  await showMedia(url, baseName(path), path, path);
}
