// The image search's selection on the frozen frame and its search address.
export const MIN_SEARCH_SELECTION = 4;
export const IMAGE_SEARCH_PAGE = "https://lens.google.com/uploadbyurl";

// A client point turned into frame pixels and clamped to the frame. box:
// the canvas's displayed {left, top, width, height}; a displayed side below
// 1 counts as 1.
export function framePoint(clientX, clientY, box, frameWidth, frameHeight) {
  const scaleX = frameWidth / Math.max(1, box.width);
  const scaleY = frameHeight / Math.max(1, box.height);
  return {
    x: Math.min(frameWidth, Math.max(0, (clientX - box.left) * scaleX)),
    y: Math.min(frameHeight, Math.max(0, (clientY - box.top) * scaleY)),
  };
}

export function spanBetween(a, b) {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
}

export const selectionUsable = (rect) => !!rect && rect.w >= MIN_SEARCH_SELECTION && rect.h >= MIN_SEARCH_SELECTION;

// The whole-pixel area that is cut from the frame.
export function cutArea(rect) {
  return {
    x: Math.round(rect.x),
    y: Math.round(rect.y),
    w: Math.max(1, Math.round(rect.w)),
    h: Math.max(1, Math.round(rect.h)),
  };
}

export function searchAddress(imageAddress) {
  return `${IMAGE_SEARCH_PAGE}?url=${encodeURIComponent(imageAddress)}`;
}

export const uploadFileName = (now) => `search_${now}.png`;
