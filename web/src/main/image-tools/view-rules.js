// Zoom and pan arithmetic of the image view. Zoom 1 is the picture fitted
// into the viewport; the offsets are CSS pixels from the centred position,
// applied before the scaling.
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;
export const ZOOM_STEP = 1.25;
export const DOUBLE_CLICK_ZOOM = 2;

export const isZoomed = (zoom) => zoom > 1.001;

export function clampPan(zoom, panX, panY, width, height) {
  if (!isZoomed(zoom)) return { panX: 0, panY: 0 };
  const limitX = (width * zoom) / 2;
  const limitY = (height * zoom) / 2;
  return {
    panX: Math.min(limitX, Math.max(-limitX, panX)),
    panY: Math.min(limitY, Math.max(-limitY, panY)),
  };
}

// The view after zooming by `factor` about the client point (x, y), with the
// viewport's box {left, top, width, height}; the picture point under (x, y)
// stays under it.
export function zoomAt(view, factor, x, y, box) {
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, view.zoom * factor));
  if (Math.abs(zoom - view.zoom) < 0.001) return { ...view };
  const dx = x - (box.left + box.width / 2);
  const dy = y - (box.top + box.height / 2);
  const scale = zoom / view.zoom;
  if (!isZoomed(zoom)) return { zoom: 1, panX: 0, panY: 0 };
  const panned = clampPan(zoom, dx - (dx - view.panX) * scale, dy - (dy - view.panY) * scale, box.width, box.height);
  return { zoom, ...panned };
}

// What the page shows for a view: the transform, the label and the buttons.
export function viewPresentation({ zoom, panX, panY }) {
  const zoomed = isZoomed(zoom);
  return {
    zoomed,
    transform: zoomed ? `translate(${panX}px, ${panY}px) scale(${zoom})` : "",
    label: `${Math.round(zoom * 100)}%`,
    zoomOutDisabled: !zoomed,
    resetDisabled: !zoomed,
    zoomInDisabled: zoom >= 7.999,
  };
}
