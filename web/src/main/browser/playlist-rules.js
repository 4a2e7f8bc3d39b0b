// Stepping through the folder playlists of an open audio file or image.

// The index of the first item whose path is the open path, or -1.
export function currentIndex(items, openPath, samePath) {
  if (!openPath) return -1;
  return items.findIndex((item) => samePath(item.path, openPath));
}

// Of the waiting indices, the one to load next: the nearest to the open
// item (the earlier on a tie), or the first when no item is open (-1).
// Answers -1 when none waits.
export function nearestWaiting(waiting, current) {
  let best = -1;
  for (const index of waiting) {
    if (best < 0) {
      best = index;
      continue;
    }
    const distance = current < 0 ? index : Math.abs(index - current);
    const bestDistance = current < 0 ? best : Math.abs(best - current);
    if (distance < bestDistance || (distance === bestDistance && index < best)) best = index;
  }
  return best;
}

// The neighbour in a ring: the first item's previous is the last.
export function stepTarget(index, step, count) {
  return (((index + step) % count) + count) % count;
}

// A uniformly random index other than `current` (when current is a valid
// index); `count` must be at least 2.
export function shuffleTarget(count, current, random = Math.random) {
  for (;;) {
    const index = Math.min(count - 1, Math.floor(random() * count));
    if (index !== current) return index;
  }
}

// The folder part of a path as written, backslashes read as slashes. A path
// in the root folder ("/a.jpg") has the folder "/"; a bare name is its own
// folder part.
export function folderPart(path) {
  const text = String(path ?? "");
  const slash = text.replaceAll("\\", "/").lastIndexOf("/");
  if (slash < 0) return text;
  if (slash === 0) return text.slice(0, 1);
  return text.slice(0, slash);
}

// A duration from a list answer: kept only when it is a finite number.
export function knownDuration(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}
