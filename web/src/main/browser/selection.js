// The one selection of the file browser list and the image playlist.
import { requireElement } from "../dom.js";
import {
  emptySelection,
  isPathSelected,
  pruneSelectionState,
  selectWithModifiersState,
} from "./file-ops-rules.js";

const ITEM_SELECTORS = { browser: ".file-browser-item", images: ".image-playlist-item" };

let selection = emptySelection();
let lists = {};
// For a list that builds its items after it is drawn: builds the rest.
const completers = {};

export function initSelection() {
  lists = { browser: requireElement("#file-browser-list"), images: requireElement("#image-playlist-list") };
}

export function listOfScope(scope) {
  return lists[scope] ?? null;
}

// The items of a list that are built so far.
function builtItemsOf(scope) {
  const list = lists[scope];
  return list ? [...list.querySelectorAll(ITEM_SELECTORS[scope])] : [];
}

// Every item of a list, built first where needed.
export function itemsOfScope(scope) {
  completers[scope]?.();
  return builtItemsOf(scope);
}

// `complete()` builds the items of the list of `scope` not built yet.
export function completeItemsWith(scope, complete) {
  completers[scope] = complete;
}

const pathsOfScope = (scope) => itemsOfScope(scope).map((item) => item.dataset.path);

export function currentSelection() {
  return { ...selection, paths: [...selection.paths] };
}

export function setSelection(next) {
  selection = next;
  paintSelection();
}

export function selectWithModifiers(event, path, scope) {
  event.preventDefault();
  event.stopPropagation();
  const modifiers = { path, scope, shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey };
  setSelection(selectWithModifiersState(selection, modifiers, pathsOfScope(scope)));
}

export function clearSelection() {
  setSelection(emptySelection());
}

export function isSelected(path) {
  return isPathSelected(selection, path);
}

// Paints the selection on the given items.
export function paintSelectionOf(items) {
  const selected = new Set(selection.paths);
  for (const item of items) {
    const on = selected.has(String(item.dataset.path));
    item.classList.toggle("is-selected", on);
    item.setAttribute("aria-selected", String(on));
  }
}

// Paints the selection on the items built so far; the others are painted as
// they are built.
export function paintSelection() {
  for (const scope of Object.keys(ITEM_SELECTORS)) paintSelectionOf(builtItemsOf(scope));
}

// Keeps of the selection in `scope` only the listed paths (by default those
// of every item of its list).
export function pruneSelection(scope, paths = pathsOfScope(scope)) {
  setSelection(pruneSelectionState(selection, scope, paths));
}
