// The context menu of the browser list, the image playlist and the browser's
// empty space: new folder, extract, rename and delete.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { baseName } from "../media-kinds.js";
import { browserOnScreen } from "./navigation.js";
import { browserState } from "./browser-state.js";
import { confirmDelete } from "./delete-dialog.js";
import { extractZipEntry } from "./entry-actions.js";
import { contextMenuItems, contextMenuPosition, MENU_GRACE_MS } from "./file-ops-rules.js";
import { openNewFolderDialog, openRenameDialog } from "./name-dialog.js";
import { toolbarEditing } from "./pointer-gestures.js";
import { currentSelection, isSelected, listOfScope, setSelection } from "./selection.js";

let menu = null;
let entries = {};
let target = null;
let openedAt = 0;

export function initContextMenu() {
  menu = requireElement("#fs-context-menu");
  entries = {
    newFolder: requireElement("#fs-context-new-folder"),
    extract: requireElement("#fs-context-extract-zip"),
    rename: requireElement("#fs-context-rename"),
    remove: requireElement("#fs-context-delete"),
  };
  requireElement(".file-browser-main").addEventListener("contextmenu", onBrowserContextMenu);
  listOfScope("images").addEventListener("contextmenu", (event) => onListContextMenu(event, "images"));

  entries.newFolder.addEventListener("click", () => {
    closeContextMenu();
    if (browserState.currentFolder !== null) openNewFolderDialog(browserState.currentFolder);
  });
  entries.extract.addEventListener("click", () => {
    const path = target;
    closeContextMenu();
    if (path) extractZipEntry(path);
  });
  entries.rename.addEventListener("click", () => {
    const path = target;
    closeContextMenu();
    if (path) openRenameDialog(path);
  });
  entries.remove.addEventListener("click", () => {
    const path = target;
    closeContextMenu();
    if (!path) return;
    const paths = isSelected(path) ? currentSelection().paths : [path];
    setTimeout(() => confirmDelete(paths), 0);
  });

  const withinGrace = () => performance.now() - openedAt < MENU_GRACE_MS;
  document.addEventListener("pointerdown", (event) => {
    if (!menu.hidden && !menu.contains(event.target) && !withinGrace()) closeContextMenu();
  }, true);
  window.addEventListener("blur", () => {
    if (!menu.hidden && !withinGrace()) closeContextMenu();
  });
  window.addEventListener("resize", () => closeContextMenu());
  // Escape closes the menu and goes on to the window's key handler, which
  // clears a selection as it does without the menu.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !menu.hidden) {
      event.preventDefault();
      closeContextMenu();
    }
  });
}

function itemUnder(event) {
  return event.target instanceof Element ? event.target.closest(".file-browser-item, .image-playlist-item") : null;
}

// Right-click on an item of a list: it alone becomes the selection unless it
// is part of that list's selection already.
function openForItem(event, item, scope) {
  event.preventDefault();
  const path = item.dataset.path;
  const selection = currentSelection();
  if (!(selection.scope === scope && isSelected(path))) setSelection({ paths: [path], anchor: path, scope });
  openContextMenu(event.clientX, event.clientY, { mode: "item", path });
}

// Handles items and empty space of one list; answers whether it did.
function onListContextMenu(event, scope) {
  if (toolbarEditing()) return true;
  const item = itemUnder(event);
  if (item && listOfScope(scope).contains(item)) {
    openForItem(event, item, scope);
    return true;
  }
  const selection = currentSelection();
  if (selection.scope === scope && selection.paths.length > 0) {
    event.preventDefault();
    openContextMenu(event.clientX, event.clientY, { mode: "item", path: selection.paths[0] });
    return true;
  }
  return false;
}

function onBrowserContextMenu(event) {
  if (toolbarEditing()) return;
  const inList = listOfScope("browser").contains(event.target);
  if (inList && onListContextMenu(event, "browser")) return;
  const onChrome = event.target instanceof Element &&
    event.target.closest(".file-browser-toolbar, .file-browser-view-toggle, .file-browser-item");
  if (onChrome || !browserOnScreen()) return;
  event.preventDefault();
  const selection = currentSelection();
  if (selection.scope === "browser" && selection.paths.length > 0) {
    openContextMenu(event.clientX, event.clientY, { mode: "item", path: selection.paths[0] });
  } else {
    openContextMenu(event.clientX, event.clientY, { mode: "empty" });
  }
}

export function openContextMenu(x, y, menuTarget) {
  const item = menuTarget.mode === "item";
  target = item ? menuTarget.path : null;
  const count = item && isSelected(target) ? currentSelection().paths.length : 1;
  const shown = contextMenuItems(menuTarget.mode, count, item ? baseName(target) : null);
  entries.newFolder.hidden = !shown.newFolder;
  entries.extract.hidden = !shown.extract;
  entries.rename.hidden = !shown.rename;
  entries.remove.hidden = !shown.remove;
  entries.remove.textContent = count > 1 ? translateText("削除（{0} 件）", count) : translateText("削除");
  menu.hidden = false;
  holdListTitles();
  const box = menu.getBoundingClientRect();
  const position = contextMenuPosition(x, y, box, { width: window.innerWidth, height: window.innerHeight });
  menu.style.left = `${position.left}px`;
  menu.style.top = `${position.top}px`;
  openedAt = performance.now();
}

export function closeContextMenu() {
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  target = null;
  restoreListTitles();
}

// The items' path tooltips are the web view's own windows and would lie over
// the menu, which opens at the pointer; the lists hold them back while it is
// open.
function holdListTitles() {
  for (const list of [listOfScope("browser"), listOfScope("images")]) {
    for (const element of list.querySelectorAll("[title]")) {
      element.dataset.heldTitle = element.title;
      element.removeAttribute("title");
    }
  }
}

function restoreListTitles() {
  for (const element of document.querySelectorAll("[data-held-title]")) {
    element.title = element.dataset.heldTitle;
    delete element.dataset.heldTitle;
  }
}
