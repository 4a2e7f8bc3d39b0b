// The folder size cell of the list and tiles views: the folder's total once
// measured (kept for the life of the page), else a button that measures it.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { browserState } from "./browser-state.js";

const folderSizes = new Map();
const measuring = new Set();

export function knownFolderSize(path) {
  return folderSizes.get(path);
}

// onChange redraws the size cells when a measurement starts or ends.
export function folderSizeButton(path, onChange) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "file-browser-size-button";
  const busy = measuring.has(path);
  button.disabled = busy;
  button.textContent = translateText(busy ? "計算中…" : "ファイルサイズの計算");
  // The press must not start a drag or a rubber band on the item.
  button.addEventListener("pointerdown", (event) => event.stopPropagation());
  button.addEventListener("click", (event) => {
    event.stopPropagation();
    computeFolderSize(path, onChange);
  });
  return button;
}

export async function computeFolderSize(path, onChange) {
  if (measuring.has(path) || folderSizes.has(path)) return;
  measuring.add(path);
  const listing = browserState.listingSerial;
  onChange();
  try {
    const total = await invoke("get_dir_total_size", { path });
    if (browserState.listingSerial === listing && typeof total === "number") folderSizes.set(path, total);
  } catch {
    // The button comes back.
  }
  measuring.delete(path);
  if (browserState.listingSerial === listing) onChange();
}
