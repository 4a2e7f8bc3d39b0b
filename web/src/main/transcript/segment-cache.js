// The last sentences made or edited for each video path in this page, so
// that reopening a video shows them without reading X.srt again.
const cache = new Map();

export function cacheSegments(path, segments) {
  cache.set(path, segments);
}

export function cachedSegments(path) {
  return cache.get(path) ?? null;
}
