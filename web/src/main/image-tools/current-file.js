// The open file as the image tools name their outputs after it.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";

let filename = null;

export function initCurrentFile() {
  filename = requireElement("#filename");
}

// {currentPath, shownName}: the open file's path (null for a picture from
// the page's own file picker) and the name in the file-name line.
export function currentNames() {
  return { currentPath: openState.currentPath, shownName: openState.open ? filename.textContent : "" };
}
