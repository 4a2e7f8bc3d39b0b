// Files dropped on the window. Inside the shell the web view reports native
// drops with their paths (the page's own HTML drop carries none there);
// outside it the stage takes HTML drops of browser files.
import { getCurrentWebview } from "../shell/webview.js";
import { requireElement } from "./dom.js";
import { openBrowserFile, openPath } from "./show-media.js";

let stage = null;

export function initDragDrop() {
  stage = requireElement("#stage");
}

export function listenShellDrops() {
  return getCurrentWebview()
    .onDragDropEvent(({ payload }) => {
      const kind = payload?.type;
      stage.classList.toggle("dragover", kind === "enter" || kind === "over");
      if (kind !== "drop") return;
      const first = payload.paths?.[0];
      if (typeof first === "string" && first !== "") openPath(first);
    })
    .catch(() => {});
}

export function wireBrowserDrops() {
  stage.addEventListener("dragover", (event) => {
    event.preventDefault();
    stage.classList.add("dragover");
  });
  stage.addEventListener("dragleave", () => stage.classList.remove("dragover"));
  stage.addEventListener("drop", (event) => {
    event.preventDefault();
    stage.classList.remove("dragover");
    const file = event.dataTransfer?.files?.[0];
    if (file) openBrowserFile(file);
  });
}
