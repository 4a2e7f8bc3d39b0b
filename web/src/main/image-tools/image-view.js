// The image view: the shown picture fitted into the stage, zoomed with the
// three buttons, the wheel, a double click and the keys, and panned by
// dragging while zoomed. Inert while a tool covers the stage.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { anyStageToolOpen } from "./tool-registry.js";
import { DOUBLE_CLICK_ZOOM, ZOOM_STEP, clampPan, isZoomed, viewPresentation, zoomAt } from "./view-rules.js";

let viewport = null;
let image = null;
let zoomOutButton = null;
let zoomResetButton = null;
let zoomInButton = null;
let zoomLabel = null;

const view = { zoom: 1, panX: 0, panY: 0 };
// {pointerId, startX, startY, originX, originY} while a drag pans.
let pan = null;

const imageShown = () => openState.open && openState.image;
const viewerFree = () => imageShown() && !anyStageToolOpen();

export function applyImageZoom() {
  const shown = viewPresentation(view);
  image.style.transform = shown.transform;
  image.classList.toggle("is-zoomed", shown.zoomed);
  zoomLabel.textContent = shown.label;
  zoomOutButton.disabled = shown.zoomOutDisabled;
  zoomResetButton.disabled = shown.resetDisabled;
  zoomInButton.disabled = shown.zoomInDisabled;
}

export function resetImageZoom() {
  Object.assign(view, { zoom: 1, panX: 0, panY: 0 });
  pan = null;
  image.classList.remove("is-panning");
  applyImageZoom();
}

export function zoomImageAt(factor, x, y) {
  if (!imageShown()) return;
  Object.assign(view, zoomAt(view, factor, x, y, viewport.getBoundingClientRect()));
  applyImageZoom();
}

export function zoomImageBy(factor) {
  const box = viewport.getBoundingClientRect();
  zoomImageAt(factor, box.left + box.width / 2, box.top + box.height / 2);
}

function onWheel(event) {
  if (!viewerFree()) return;
  event.preventDefault();
  zoomImageAt(event.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP, event.clientX, event.clientY);
}

function onDoubleClick(event) {
  if (!viewerFree()) return;
  event.preventDefault();
  if (isZoomed(view.zoom)) resetImageZoom();
  else zoomImageAt(DOUBLE_CLICK_ZOOM, event.clientX, event.clientY);
}

function onPointerDown(event) {
  if (!viewerFree() || event.button !== 0 || !isZoomed(view.zoom)) return;
  event.preventDefault();
  pan = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, originX: view.panX, originY: view.panY };
  viewport.setPointerCapture(event.pointerId);
  image.classList.add("is-panning");
}

function onPointerMove(event) {
  if (!pan || event.pointerId !== pan.pointerId) return;
  const box = viewport.getBoundingClientRect();
  Object.assign(
    view,
    clampPan(view.zoom, pan.originX + (event.clientX - pan.startX), pan.originY + (event.clientY - pan.startY), box.width, box.height),
  );
  applyImageZoom();
}

function onPointerEnd(event) {
  if (!pan || event.pointerId !== pan.pointerId) return;
  if (viewport.hasPointerCapture(event.pointerId)) viewport.releasePointerCapture(event.pointerId);
  pan = null;
  image.classList.remove("is-panning");
}

function wireButton(button, action) {
  button.addEventListener("click", (event) => {
    event.preventDefault();
    event.stopPropagation();
    action();
  });
}

export function initImageView() {
  viewport = requireElement("#image-viewport");
  image = requireElement("#image-view");
  zoomOutButton = requireElement("#image-zoom-out-button");
  zoomResetButton = requireElement("#image-zoom-reset-button");
  zoomInButton = requireElement("#image-zoom-in-button");
  zoomLabel = requireElement("#image-zoom-label");

  viewport.addEventListener("wheel", onWheel, { passive: false });
  viewport.addEventListener("dblclick", onDoubleClick);
  viewport.addEventListener("pointerdown", onPointerDown);
  viewport.addEventListener("pointermove", onPointerMove);
  viewport.addEventListener("pointerup", onPointerEnd);
  viewport.addEventListener("pointercancel", onPointerEnd);
  wireButton(zoomInButton, () => zoomImageBy(ZOOM_STEP));
  wireButton(zoomOutButton, () => zoomImageBy(1 / ZOOM_STEP));
  wireButton(zoomResetButton, resetImageZoom);
  resetImageZoom();
}
