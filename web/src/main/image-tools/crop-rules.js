// The crop selection's rules, in source-image pixels: the aspect ratios, the
// three kinds of drag, and the final whole-pixel rectangle.
export const MIN_NEW_SELECTION = 4;
const RATIO_TOLERANCE = 1e-9;

// "w:h" with both numbers above 0 gives w / h; anything else is free (null).
export function parseRatio(text) {
  const match = /^(\d+):(\d+)$/.exec(String(text ?? ""));
  if (!match) return null;
  const width = Number(match[1]);
  const height = Number(match[2]);
  return width > 0 && height > 0 ? width / height : null;
}

export function ratioMatches(ratioText, ratio) {
  const parsed = parseRatio(ratioText);
  if (ratio === null) return parsed === null;
  return parsed !== null && Math.abs(parsed - ratio) < RATIO_TOLERANCE;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// Keeps a rectangle of its size inside the image.
function placeInside(rect, width, height) {
  return {
    ...rect,
    x: clamp(rect.x, 0, Math.max(0, width - rect.w)),
    y: clamp(rect.y, 0, Math.max(0, height - rect.h)),
  };
}

// The largest rectangle of the ratio inside the image, centred on the old
// selection's centre (the image's centre without one), then kept inside.
export function fitToRatio(selection, ratio, width, height) {
  let w = width;
  let h = w / ratio;
  if (h > height) {
    h = height;
    w = h * ratio;
  }
  const cx = selection ? selection.x + selection.w / 2 : width / 2;
  const cy = selection ? selection.y + selection.h / 2 : height / 2;
  return placeInside({ x: cx - w / 2, y: cy - h / 2, w, h }, width, height);
}

const OPPOSITE_CORNER = {
  nw: (r) => ({ x: r.x + r.w, y: r.y + r.h }),
  ne: (r) => ({ x: r.x, y: r.y + r.h }),
  sw: (r) => ({ x: r.x + r.w, y: r.y }),
  se: (r) => ({ x: r.x, y: r.y }),
};

// A rectangle anchored at `anchor` reaching towards `point`, limited by the
// image; with a ratio the width is the larger of the horizontal distance and
// the vertical distance times the ratio, limited by the room both ways.
export function spanFrom(anchor, point, ratio, width, height) {
  const right = point.x >= anchor.x;
  const down = point.y >= anchor.y;
  const roomX = right ? width - anchor.x : anchor.x;
  const roomY = down ? height - anchor.y : anchor.y;
  let w = Math.min(Math.abs(point.x - anchor.x), roomX);
  let h = Math.min(Math.abs(point.y - anchor.y), roomY);
  if (ratio !== null) {
    w = Math.min(Math.max(Math.abs(point.x - anchor.x), Math.abs(point.y - anchor.y) * ratio), roomX, roomY * ratio);
    h = w / ratio;
  }
  return { x: right ? anchor.x : anchor.x - w, y: down ? anchor.y : anchor.y - h, w, h };
}

// An edge handle moves its edge only, keeping at least one pixel.
function moveEdge(handle, start, point, width, height) {
  const rect = { ...start };
  if (handle === "e") rect.w = clamp(point.x - start.x, 1, width - start.x);
  if (handle === "s") rect.h = clamp(point.y - start.y, 1, height - start.y);
  if (handle === "w") {
    const right = start.x + start.w;
    rect.x = clamp(point.x, 0, right - 1);
    rect.w = right - rect.x;
  }
  if (handle === "n") {
    const bottom = start.y + start.h;
    rect.y = clamp(point.y, 0, bottom - 1);
    rect.h = bottom - rect.y;
  }
  return rect;
}

// The rectangle during a drag. drag: {mode "new" | "move" | "resize",
// handle, start: the press point, rect: the rectangle when it began}; the
// point is already clamped to the image.
export function dragRect(drag, point, ratio, width, height) {
  if (drag.mode === "move") {
    const moved = { ...drag.rect, x: drag.rect.x + point.x - drag.start.x, y: drag.rect.y + point.y - drag.start.y };
    return placeInside(moved, width, height);
  }
  if (drag.mode === "new") return spanFrom(drag.start, point, ratio, width, height);
  if (Object.hasOwn(OPPOSITE_CORNER, drag.handle)) {
    return spanFrom(OPPOSITE_CORNER[drag.handle](drag.rect), point, ratio, width, height);
  }
  return moveEdge(drag.handle, drag.rect, point, width, height);
}

const bigEnough = (rect) => !!rect && rect.w >= MIN_NEW_SELECTION && rect.h >= MIN_NEW_SELECTION;

// The selection once a drag ends: a new rectangle under 4 pixels either way
// gives back the one from before the drag when that was at least 4 × 4.
export function endDrag(drag, rect) {
  if (drag.mode !== "new" || bigEnough(rect)) return rect;
  return bigEnough(drag.rect) ? drag.rect : null;
}

// The whole-pixel rectangle that is saved.
export function finalRect(rect, ratio, width, height) {
  let w = clamp(Math.round(rect.w), 1, width);
  let h = ratio === null ? Math.round(rect.h) : Math.round(w / ratio);
  if (h > height) {
    h = height;
    if (ratio !== null) w = clamp(Math.round(h * ratio), 1, width);
  }
  h = Math.max(1, h);
  return {
    x: clamp(Math.round(rect.x), 0, width - w),
    y: clamp(Math.round(rect.y), 0, height - h),
    w,
    h,
  };
}
