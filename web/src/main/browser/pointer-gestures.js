// Pointer gestures on the browser list and the image playlist: a press on an
// item that travels 6 px drags it onto a folder (a drop target is any element
// with data-drop-dir), a press on empty space sweeps a rubber band that
// selects the items it touches.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { setStatus } from "../status-line.js";
import { browserOnScreen, loadPlaces } from "./navigation.js";
import { placeLabelKey } from "./browser-rules.js";
import { browserState } from "./browser-state.js";
import { releaseClickGuardSoon, suppressNextClick } from "./click-guard.js";
import { moveEntryTo } from "./entry-actions.js";
import {
  canMoveTo,
  FAILURE_STATUS_MS,
  marqueeScrollStep,
  marqueeSelectionState,
  rectsIntersect,
  travelled,
} from "./file-ops-rules.js";
import { bandGeometry } from "./band-geometry.js";
import { clearSelection, currentSelection, itemsOfScope, listOfScope, setSelection } from "./selection.js";

const GHOST_OFFSET = 12;
const ITEM_SELECTOR = ".file-browser-item, .image-playlist-item";

let moveOverlay = null;
let moveTargets = null;
let drag = null;
let marquee = null;
let installed = false;

export const toolbarEditing = () => document.body.classList.contains("is-toolbar-editing");

function scopeOfList(list) {
  return list === listOfScope("browser") ? "browser" : "images";
}

export function installFilePointerHandlers() {
  if (installed) return;
  installed = true;
  moveOverlay = requireElement("#fs-move-overlay");
  moveTargets = requireElement("#fs-move-targets");
  for (const scope of ["browser", "images"]) {
    const list = listOfScope(scope);
    list.addEventListener("pointerdown", onPointerDown);
    list.addEventListener("dragstart", (event) => event.preventDefault());
  }
  // The engine's own text selection follows the held button over whatever
  // text the pointer crosses (the toolbar, the path, the launchers), wherever
  // the press began: while a gesture runs, no selection may start.
  document.addEventListener("selectstart", (event) => {
    if (drag || marquee) event.preventDefault();
  }, true);
}

// A gesture follows its pointer on the document, in the capture phase: the
// pressed element loses its capture when the list is redrawn under the held
// button (a folder opened by a key, a re-listing after a move), and the
// release then lands on whatever lies under the pointer. It still ends the
// gesture there.
function followPointer(listeners) {
  for (const [type, listener] of Object.entries(listeners)) document.addEventListener(type, listener, true);
}

function stopFollowingPointer(listeners) {
  for (const [type, listener] of Object.entries(listeners)) document.removeEventListener(type, listener, true);
}

// Whether a press on `list` lies outside its client area, on its scroll bar.
function onScrollBar(list, event) {
  const box = list.getBoundingClientRect();
  const x = event.clientX - box.left - list.clientLeft;
  const y = event.clientY - box.top - list.clientTop;
  return x >= list.clientWidth || y >= list.clientHeight;
}

function onPointerDown(event) {
  if (event.button !== 0 || toolbarEditing() || drag || marquee) return;
  const list = event.currentTarget;
  // The scroll bar's own drag: no band, the selection stays.
  if (onScrollBar(list, event)) return;
  const item = event.target instanceof Element ? event.target.closest(ITEM_SELECTOR) : null;
  if (item && list.contains(item)) {
    if (!event.shiftKey && !event.ctrlKey && !event.metaKey) startDragPress(event, item);
    return;
  }
  if (!event.shiftKey) startMarquee(event, list);
}

// ---- Drag to move ----

function startDragPress(event, item) {
  item.setPointerCapture(event.pointerId);
  drag = {
    path: item.dataset.path,
    kind: item.dataset.kind === "dir" ? "dir" : "file",
    pointerId: event.pointerId,
    start: { x: event.clientX, y: event.clientY },
    moved: false,
    element: item,
    ghost: null,
    target: null,
  };
  followPointer(DRAG_LISTENERS);
}

function placeGhost(x, y) {
  drag.ghost.style.left = `${x + GHOST_OFFSET}px`;
  drag.ghost.style.top = `${y + GHOST_OFFSET}px`;
}

function dropTargetAt(x, y) {
  drag.ghost.hidden = true;
  const under = document.elementFromPoint(x, y);
  drag.ghost.hidden = false;
  const holder = under instanceof Element ? under.closest("[data-drop-dir]") : null;
  const dest = holder?.dataset.dropDir?.trim() ?? "";
  if (!holder || dest === "" || !canMoveTo(drag.path, drag.kind, dest)) return null;
  return { element: holder, dest };
}

function highlight(target) {
  if (drag.target?.element === target?.element) return;
  drag.target?.element.classList.remove("is-fs-drop-target");
  target?.element.classList.add("is-fs-drop-target");
  drag.target = target;
}

function onDragMove(event) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  if (!drag.moved) {
    if (!travelled(drag.start, event.clientX, event.clientY)) return;
    drag.moved = true;
    suppressNextClick();
    drag.element.classList.add("is-fs-dragging");
    drag.ghost = drag.element.cloneNode(true);
    drag.ghost.classList.remove("is-fs-dragging", "is-selected", "is-fs-drop-target");
    drag.ghost.classList.add("fs-drag-ghost");
    drag.ghost.removeAttribute("id");
    document.body.append(drag.ghost);
    showMoveTargets(drag.path, drag.kind, drag);
  }
  placeGhost(event.clientX, event.clientY);
  highlight(dropTargetAt(event.clientX, event.clientY));
}

function endDrag() {
  const ended = drag;
  drag = null;
  stopFollowingPointer(DRAG_LISTENERS);
  ended.element.classList.remove("is-fs-dragging");
  ended.target?.element.classList.remove("is-fs-drop-target");
  ended.ghost?.remove();
  hideMoveTargets();
  return ended;
}

function onDragUp(event) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  if (!drag.moved) {
    endDrag();
    return;
  }
  const target = dropTargetAt(event.clientX, event.clientY);
  const ended = endDrag();
  // The click that may follow this release comes before any timer; when
  // the press and the release hit different elements none comes at all.
  releaseClickGuardSoon();
  if (target) moveEntryTo(ended.path, target.dest, ended.kind);
}

function onDragCancel(event) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  endDrag();
  releaseClickGuardSoon();
}

const DRAG_LISTENERS = { pointermove: onDragMove, pointerup: onDragUp, pointercancel: onDragCancel };

function hideMoveTargets() {
  moveOverlay.hidden = true;
  moveTargets.replaceChildren();
}

// Outside the browser (an image of the playlist dragged in the image view)
// the places become the targets, in an overlay over the whole window.
async function showMoveTargets(source, kind, forDrag) {
  if (browserOnScreen()) return;
  if (!browserState.placesLoaded) await loadPlaces();
  if (drag !== forDrag) return;
  const seen = new Set();
  const buttons = [];
  for (const place of browserState.places) {
    const path = typeof place.path === "string" ? place.path : "";
    if (!path || !place.available || !canMoveTo(source, kind, path) || seen.has(path)) continue;
    seen.add(path);
    const button = document.createElement("button");
    button.type = "button";
    button.className = "fs-move-target";
    const key = placeLabelKey(place);
    button.textContent = key ? translateText(key) : String(place.label ?? path);
    button.title = path;
    button.dataset.dropDir = path;
    buttons.push(button);
  }
  if (buttons.length === 0) {
    setStatus(translateText("移動できるフォルダがありません"), FAILURE_STATUS_MS);
    return;
  }
  moveTargets.replaceChildren(...buttons);
  moveOverlay.hidden = false;
}

// ---- Rubber band ----

function startMarquee(event, list) {
  event.preventDefault();
  const scope = scopeOfList(list);
  const additive = event.ctrlKey || event.metaKey;
  if (!additive) clearSelection();
  const selection = currentSelection();
  const geometry = bandGeometry(scope, list, () => itemsOfScope(scope));
  const box = document.createElement("div");
  box.className = "fs-marquee-box";
  box.hidden = true;
  document.body.append(box);
  list.setPointerCapture(event.pointerId);
  marquee = {
    pointerId: event.pointerId,
    scope,
    list,
    start: { x: event.clientX, y: event.clientY },
    startNow: geometry.pin(event.clientX, event.clientY),
    additive,
    base: additive && selection.scope === scope ? selection.paths : [],
    box,
    geometry,
    moved: false,
  };
  followPointer(MARQUEE_LISTENERS);
}

function sweep(x, y) {
  const start = marquee.startNow();
  const band = {
    left: Math.min(start.x, x),
    right: Math.max(start.x, x),
    top: Math.min(start.y, y),
    bottom: Math.max(start.y, y),
  };
  Object.assign(marquee.box.style, {
    left: `${band.left}px`,
    top: `${band.top}px`,
    width: `${band.right - band.left}px`,
    height: `${band.bottom - band.top}px`,
  });
  const hits = marquee.geometry.hits(band);
  setSelection(marqueeSelectionState(marquee.base, hits, marquee.additive, marquee.scope));
  return marquee.list.getBoundingClientRect();
}

function onMarqueeMove(event) {
  if (!marquee || event.pointerId !== marquee.pointerId) return;
  if (!marquee.moved) {
    if (!travelled(marquee.start, event.clientX, event.clientY)) return;
    marquee.moved = true;
    marquee.box.hidden = false;
    marquee.list.classList.add("is-marquee-selecting");
    suppressNextClick();
  }
  const listBox = sweep(event.clientX, event.clientY);
  marquee.list.scrollTop += marqueeScrollStep(event.clientY, listBox.top, listBox.bottom);
}

function endMarquee() {
  const ended = marquee;
  marquee = null;
  stopFollowingPointer(MARQUEE_LISTENERS);
  ended.list.classList.remove("is-marquee-selecting");
  ended.box.remove();
  return ended;
}

function onMarqueeUp(event) {
  if (!marquee || event.pointerId !== marquee.pointerId) return;
  if (marquee.moved) {
    sweep(event.clientX, event.clientY);
    releaseClickGuardSoon();
  } else if (!marquee.additive) {
    clearSelection();
  }
  endMarquee();
}

function onMarqueeCancel(event) {
  if (!marquee || event.pointerId !== marquee.pointerId) return;
  endMarquee();
  releaseClickGuardSoon();
}

const MARQUEE_LISTENERS = { pointermove: onMarqueeMove, pointerup: onMarqueeUp, pointercancel: onMarqueeCancel };
