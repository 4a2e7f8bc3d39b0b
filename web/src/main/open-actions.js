// The buttons and the picker that open files: the open action, the new
// window buttons, the back button and the hidden file input.
import { translateText } from "../i18n/index.js";
import { inDesktopShell } from "../shell/core.js";
import { backToList } from "./back-to-list.js";
import { requireElement } from "./dom.js";
import { openInNewWindow } from "./new-window.js";
import { runPageHooks } from "./page-hooks.js";
import { openBrowserFile } from "./show-media.js";
import { clearStatus, setStatus } from "./status-line.js";

let fileInput = null;

// Outside the shell: the page's file picker. Inside: back to the file list,
// where files are opened.
export function openAction() {
  runPageHooks("leave-toolbar-editing");
  clearStatus();
  if (!inDesktopShell()) {
    setStatus(translateText("ファイルを選択してください…"));
    fileInput.click();
    return;
  }
  backToList();
}

export function initOpenActions() {
  fileInput = requireElement("#file-input");
  const openButtons = [requireElement("#empty-open-button"), requireElement("#image-open-button")];
  const emptyOpenNew = requireElement("#empty-open-new-button");
  const browserOpenNew = requireElement("#file-browser-open-new");
  const mediaBack = requireElement("#media-back");

  for (const button of openButtons) button.addEventListener("click", openAction);
  emptyOpenNew.addEventListener("click", openInNewWindow);
  browserOpenNew.addEventListener("click", openInNewWindow);
  mediaBack.addEventListener("click", () => backToList());
  fileInput.addEventListener("change", () => {
    const file = fileInput.files?.[0] ?? null;
    // Cleared so that choosing the same file again fires a change.
    fileInput.value = "";
    if (file) openBrowserFile(file);
  });
}
