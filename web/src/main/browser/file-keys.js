// Escape and Delete for the file operations, ahead of the window's own key
// handler: while the delete dialog is open it takes every key (Escape closes
// it unless a deletion runs); Escape clears a selection; Delete asks to
// delete the selection in the browser and the image view. Keys with Alt,
// Ctrl or Meta and keys typed into fields are left alone. A key used here
// goes no further.
import { inDesktopShell } from "../../i18n/index.js";
import { openState } from "../open-state.js";
import { closeDeleteDialog, confirmDelete, deleteDialogOpen, deleteRunning } from "./delete-dialog.js";
import { nameDialogOpen } from "./name-dialog.js";
import { clearSelection, currentSelection } from "./selection.js";

function typingInField(target) {
  return target instanceof Element && target.closest("input, textarea, select, [contenteditable='true']") !== null;
}

export function installFileKeys() {
  document.addEventListener("keydown", onKeydown);
}

function consume(event) {
  event.preventDefault();
  event.stopPropagation();
}

function onKeydown(event) {
  if (deleteDialogOpen()) {
    if (event.key === "Escape" && !deleteRunning()) closeDeleteDialog();
    // Enter and Space still press the focused dialog button.
    if (event.key !== "Enter" && event.key !== " " && event.key !== "Tab") consume(event);
    else event.stopPropagation();
    return;
  }
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  if (nameDialogOpen() || typingInField(event.target)) return;
  const selection = currentSelection();
  if (selection.paths.length === 0) return;
  if (event.key === "Escape") {
    consume(event);
    clearSelection();
    return;
  }
  const browserOrImage = !openState.open || (openState.image && !openState.textStage);
  if (event.key === "Delete" && browserOrImage && inDesktopShell()) {
    consume(event);
    confirmDelete(selection.paths);
  }
}
