// Keys of the delete dialog, ahead of the window's own key handler: while
// the dialog is open it takes every key (Escape closes it unless a deletion
// runs). Escape and Delete on a selection go through the window's key chain,
// where a shortcut capture and the playback menu come first.
import { closeDeleteDialog, deleteDialogOpen, deleteRunning } from "./delete-dialog.js";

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
  }
}
