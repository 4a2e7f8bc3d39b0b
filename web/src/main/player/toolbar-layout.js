// The arrangement of the 39 toolbar buttons between the dock and the pool:
// loading a stored layout, the three one-time updates, fitting the dock to
// its width and moving a button. Every function returns a new layout.

const DEFAULT_DOCK = [
  "open", "back-10", "prev-track", "play", "next-track", "forward-10", "speed-2", "loop-ab",
  "transcript", "marker", "memo", "fullscreen",
];

export const DEFAULT_POOL = [
  "open-new", "back-30", "back-60", "back-180", "back-300", "back-3", "back-5", "forward-5",
  "forward-30", "forward-60", "forward-180", "forward-300", "speed-05", "speed-067", "speed-075",
  "speed-08", "speed-12", "speed-15", "speed-3", "speed-4", "reverse", "loop-all", "trim",
  "shuffle", "image-search", "screenshot", "upscale",
];

export const TOOLBAR_ACTION_IDS = [...DEFAULT_DOCK, ...DEFAULT_POOL];

export const TOOLBAR_LAYOUT_KEY = "videoplayer.toolbar.v1";

const SLOT_WIDTH = 44;
export const DRAG_START_DISTANCE = 6;

const isActionId = (value) => typeof value === "string" && TOOLBAR_ACTION_IDS.includes(value);

function defaultLayout() {
  return { docked: [...DEFAULT_DOCK], pooled: [...DEFAULT_POOL] };
}

const without = (list, id) => list.filter((item) => item !== id);

function insertAt(list, index, id) {
  return [...list.slice(0, index), id, ...list.slice(index)];
}

// id inserted right after (or before) `neighbour`, at the end when the
// neighbour is not in the list.
function insertBeside(list, neighbour, id, after) {
  const at = list.indexOf(neighbour);
  if (at < 0) return [...list, id];
  return insertAt(list, after ? at + 1 : at, id);
}

// The layout from its stored text (null when nothing is stored).
export function parseLayout(text) {
  if (text === null || text === undefined) return defaultLayout();
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaultLayout();
  }
  const listOf = (value) => (Array.isArray(value) ? value.filter(isActionId) : []);
  const placed = new Set();
  // An id already placed is skipped, so an id in both lists stays docked.
  const place = (ids) =>
    ids.filter((id) => {
      if (placed.has(id)) return false;
      placed.add(id);
      return true;
    });
  const docked = place(listOf(stored?.docked));
  const pooled = place(listOf(stored?.pooled));
  let layout = { docked, pooled };
  for (const id of TOOLBAR_ACTION_IDS) {
    if (placed.has(id)) continue;
    if (id === "memo") {
      layout = { ...layout, docked: insertBeside(layout.docked, "marker", "memo", true) };
    } else {
      layout = { ...layout, pooled: [...layout.pooled, id] };
    }
  }
  return layout;
}

// Each docked id of the list goes to the front of the pool, one after the
// other, so the last one moved ends up first.
function sendToPoolFront(layout, ids) {
  let { docked, pooled } = layout;
  let moved = false;
  for (const id of ids) {
    if (!docked.includes(id)) continue;
    docked = without(docked, id);
    if (!pooled.includes(id)) pooled = [id, ...pooled];
    moved = true;
  }
  return { layout: { docked, pooled }, moved };
}

// Takes id from the pool into the dock beside a neighbour, unless docked.
function dockBeside(layout, id, neighbour, after) {
  if (layout.docked.includes(id)) return { layout, moved: false };
  return {
    layout: {
      docked: insertBeside(layout.docked, neighbour, id, after),
      pooled: without(layout.pooled, id),
    },
    moved: true,
  };
}

function chain(layout, steps) {
  let moved = false;
  for (const step of steps) {
    const result = step(layout);
    layout = result.layout;
    moved ||= result.moved;
  }
  return { layout, moved };
}

export const ONE_TIME_UPDATES = [
  {
    flag: "videoplayer.toolbar.reverseToPool.v1",
    run: (layout) => sendToPoolFront(layout, ["reverse"]),
  },
  {
    flag: "videoplayer.toolbar.listeningDock.v1",
    run: (layout) =>
      chain(layout, [
        (l) => sendToPoolFront(l, ["back-30", "forward-60", "speed-05", "speed-3", "speed-4"]),
        (l) => dockBeside(l, "prev-track", "play", false),
        (l) => dockBeside(l, "next-track", "play", true),
      ]),
  },
  {
    flag: "videoplayer.toolbar.studyDock.v1",
    run: (layout) =>
      chain(layout, [
        (l) => sendToPoolFront(l, ["open-new", "forward-30", "speed-2", "loop-all", "trim"]),
        (l) => dockBeside(l, "loop-ab", "forward-10", true),
        (l) => dockBeside(l, "transcript", "loop-ab", true),
        (l) => dockBeside(l, "screenshot", "transcript", true),
      ]),
  },
];

// open always stays in the dock, first when it had to be brought back;
// open-new follows it when neither list holds it.
export function forceOpen(layout) {
  let { docked, pooled } = layout;
  if (!docked.includes("open")) {
    pooled = without(pooled, "open");
    docked = ["open", ...docked];
  }
  if (!docked.includes("open-new") && !pooled.includes("open-new")) {
    docked = insertBeside(docked, "open", "open-new", true);
  }
  return { docked, pooled };
}

export function slotCount(dockWidth, dockedCount) {
  if (!(dockWidth > 0)) return Math.max(1, dockedCount);
  return Math.max(1, Math.floor(dockWidth / SLOT_WIDTH));
}

// The buttons beyond the slots go, in dock order, to the front of the pool.
export function fitLayout(layout, slots) {
  if (layout.docked.length <= slots) return { layout, moved: 0 };
  const overflow = layout.docked.slice(slots);
  return {
    layout: { docked: layout.docked.slice(0, slots), pooled: [...overflow, ...layout.pooled] },
    moved: overflow.length,
  };
}

const clampIndex = (index, length) => Math.min(length, Math.max(0, index));

// Moves a button to the pool, or into the dock at index. {layout, refused}:
// refused when the dock was full and the button went to the pool's end.
export function moveInLayout(layout, id, target, index, slots) {
  const { docked, pooled } = layout;
  if (target === "pool") {
    if (pooled.includes(id)) return { layout, refused: false };
    return { layout: { docked: without(docked, id), pooled: [...pooled, id] }, refused: false };
  }
  const at = index ?? docked.length;
  if (docked.includes(id)) {
    const rest = without(docked, id);
    return { layout: { docked: insertAt(rest, clampIndex(at, rest.length), id), pooled }, refused: false };
  }
  const restOfPool = without(pooled, id);
  if (docked.length >= slots) {
    return { layout: { docked, pooled: [...restOfPool, id] }, refused: true };
  }
  return {
    layout: { docked: insertAt(docked, clampIndex(at, docked.length), id), pooled: restOfPool },
    refused: false,
  };
}

// The slot whose horizontal centre lies nearest to x; the first on a tie.
export function nearestSlotIndex(x, slotCentres, fallback) {
  let best = fallback;
  let bestDistance = Infinity;
  slotCentres.forEach((centre, index) => {
    const distance = Math.abs(centre - x);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

export function dragHasStarted(start, point) {
  return Math.hypot(point.x - start.x, point.y - start.y) >= DRAG_START_DISTANCE;
}
