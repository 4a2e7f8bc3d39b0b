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

export function initSelection() {
  lists = { browser: requireElement("#file-browser-list"), images: requireElement("#image-playlist-list") };
}

export function listOfScope(scope) {
  return lists[scope] ?? null;
}

export function itemsOfScope(scope) {
  const list = lists[scope];
  return list ? [...list.querySelectorAll(ITEM_SELECTORS[scope])] : [];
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

export function paintSelection() {
  const selected = new Set(selection.paths);
  for (const scope of Object.keys(ITEM_SELECTORS)) {
    for (const item of itemsOfScope(scope)) {
      const on = selected.has(String(item.dataset.path));
      item.classList.toggle("is-selected", on);
      item.setAttribute("aria-selected", String(on));
    }
  }
}

export function pruneSelection(scope) {
  setSelection(pruneSelectionState(selection, scope, pathsOfScope(scope)));
}
