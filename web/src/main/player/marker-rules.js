// Markers of a file: times rounded to 0.1 s, ascending, kept per media key in
// one stored object. A marker within 1 s of the position is "the" marker there.
import { roundToTenth } from "./playback-rules.js";

export const MARKERS_KEY = "videoplayer.markers.v1";
const TOGGLE_RADIUS = 1;

// The list stored for key in the parsed store; anything malformed is dropped.
export function markerListOf(store, key) {
  const entry = store !== null && typeof store === "object" && !Array.isArray(store) ? store[key] : undefined;
  if (!Array.isArray(entry)) return [];
  return entry
    .filter((value) => typeof value === "number" && Number.isFinite(value) && value >= 0)
    .map(roundToTenth)
    .sort((a, b) => a - b);
}

// The store with key's list replaced; an empty list removes the entry.
export function storeWithMarkers(store, key, list) {
  const next = store !== null && typeof store === "object" && !Array.isArray(store) ? { ...store } : {};
  if (list.length === 0) delete next[key];
  else next[key] = [...list];
  return next;
}

// The first marker, in ascending order, within the radius of t.
export function markerNear(list, t) {
  return list.find((marker) => Math.abs(marker - t) <= TOGGLE_RADIUS + 1e-9) ?? null;
}

// Toggling at `position`: {list, removed} or {list, added}.
export function toggleMarkerAt(list, position) {
  const t = roundToTenth(position);
  const near = markerNear(list, t);
  if (near !== null) {
    const index = list.indexOf(near);
    return { list: [...list.slice(0, index), ...list.slice(index + 1)], removed: near };
  }
  return { list: [...list, t].sort((a, b) => a - b), added: t };
}

export function withoutMarker(list, t) {
  return list.filter((marker) => marker !== t);
}
