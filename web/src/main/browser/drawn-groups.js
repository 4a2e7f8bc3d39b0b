// The rows of the file browser's list, in groups (browser.css). A redraw
// makes every group at once, each keeping the place of its rows, and builds
// the rows of the groups near the list's top; once that frame is drawn, the
// other groups' rows are built a few groups per task, so that a redraw of
// thousands of rows blocks the page for about a screen's worth. A group that
// comes near the view is built before the frame that shows it, and anything
// that needs every row (a selection range) completes the list first; a
// marquee builds and reads the groups its band reaches alone (bandGeometry).
// The rows' loads start in the list's order, whatever order their groups
// were built in.
import { rectsIntersect } from "./file-ops-rules.js";
import { itemsPerGroup } from "./list-groups.js";
import { firstGroupEndingBelow, nearGroups } from "./near-groups.js";

// Rows per group, about (whole grid rows in the icon views).
const ROWS_PER_GROUP = 16;
const FIRST_NEAR_GROUPS = 2;
// The longest a task building rows after a redraw runs.
const BUILD_SLICE_MS = 8;

// `buildRow(item)` makes an item's row; `rowsBuilt(items, rows)` tells that
// a group's rows were made and answers a function that starts their loads.
export function drawnGroups(list, { buildRow, rowsBuilt }) {
  let groups = [];
  let columns = 1;
  let loadsStarted = 0;
  let groupOfPath = new Map();
  let redraws = 0;
  const near = nearGroups(list, (from, to) => {
    for (let index = from; index < to; index += 1) build(index);
  });

  function startLoadsInOrder() {
    while (loadsStarted < groups.length && groups[loadsStarted].built) {
      groups[loadsStarted].startLoads();
      loadsStarted += 1;
    }
  }

  function build(index) {
    const group = groups[index];
    if (group.built) return;
    group.built = true;
    const rows = group.items.map(buildRow);
    group.rows.append(...rows);
    group.startLoads = rowsBuilt(group.items, rows);
    startLoadsInOrder();
  }

  const drawnItems = () => groups.flatMap((group) => group.items);
  const viewTop = () => list.getBoundingClientRect().top + list.clientTop;

  // The row of a listed `path` that the filter shows, built and laid out at
  // once (its place is read to reveal it); null for another path.
  function nearRowOf(path) {
    const index = groupOfPath.get(path);
    if (index === undefined) return null;
    build(index);
    near.bringNear(index);
    return [...groups[index].rows.children].find((row) => row.dataset.path === path) ?? null;
  }

  const builtRows = () => groups.flatMap((group) => [...group.rows.children]);
  const unbuilt = () => groups.findIndex((group) => !group.built);

  // Builds every row not built yet.
  function complete() {
    for (let index = unbuilt(); index !== -1 && index < groups.length; index += 1) build(index);
  }

  // A marquee's view of the list (band-geometry.js). The boxes of a group's
  // rows are read relative to the group, while it is laid out: at once for a
  // group near the view, else once, with the group brought near for it. A
  // group away from the view keeps the height and the rows it was laid out
  // with, so its boxes hold until it is near again. The band's start is
  // pinned to the group under it, whose place follows the heights of the
  // groups above it.
  function bandGeometry() {
    let boxesOf = new WeakMap();
    let width = list.clientWidth;
    const boxOf = (group) => group.element.getBoundingClientRect();

    function rowBoxes(index) {
      const group = groups[index];
      const isNear = group.element.classList.contains("is-near");
      if (!isNear && boxesOf.has(group)) return boxesOf.get(group);
      build(index);
      if (!isNear) near.bringNear(index);
      const origin = boxOf(group);
      const boxes = [...group.rows.children].map((row) => {
        const box = row.getBoundingClientRect();
        return { path: row.dataset.path, left: box.left - origin.left, top: box.top - origin.top, width: box.width, height: box.height };
      });
      boxesOf.set(group, boxes);
      return boxes;
    }

    return {
      pin(x, y) {
        const index = Math.min(firstGroupEndingBelow(groups, y, boxOf), groups.length - 1);
        const group = groups[index];
        const listLeft = list.getBoundingClientRect().left;
        const offset = { x: x - listLeft, y: group ? y - boxOf(group).top : 0 };
        let last = { x, y };
        return () => {
          if (group?.element.isConnected) last = { x: list.getBoundingClientRect().left + offset.x, y: boxOf(group).top + offset.y };
          return last;
        };
      },
      hits(rect) {
        // Rows laid out for another width are placed anew.
        if (list.clientWidth !== width) {
          boxesOf = new WeakMap();
          width = list.clientWidth;
        }
        const paths = [];
        for (let index = firstGroupEndingBelow(groups, rect.top, boxOf); index < groups.length; index += 1) {
          const origin = boxOf(groups[index]);
          if (origin.top > rect.bottom) break;
          for (const box of rowBoxes(index)) {
            const left = origin.left + box.left;
            const top = origin.top + box.top;
            if (rectsIntersect({ left, top, right: left + box.width, bottom: top + box.height }, rect)) paths.push(box.path);
          }
        }
        return paths;
      },
    };
  }

  function buildLater(redraw) {
    setTimeout(() => {
      if (redraw !== redraws) return;
      const start = performance.now();
      let index = unbuilt();
      while (index !== -1 && performance.now() - start < BUILD_SLICE_MS) {
        build(index);
        index = unbuilt();
      }
      if (index !== -1) buildLater(redraw);
    }, 0);
  }

  // A group keeps the place of its rows while they are skipped; its rows
  // sit in a box of their own, the grid of the icon views (the engine takes
  // no such place from a skipped grid).
  function groupOf(items) {
    const element = document.createElement("div");
    element.className = "file-browser-group";
    element.setAttribute("role", "presentation");
    element.style.setProperty("--rows", String(Math.ceil(items.length / columns)));
    const rows = document.createElement("div");
    rows.className = "file-browser-group-rows";
    rows.setAttribute("role", "presentation");
    element.append(rows);
    return { element, rows, items, built: false, startLoads: null };
  }

  // Cuts `items` into groups of whole rows of the grid's `columns`; the
  // rows already built (`rows`, a path's row) move into their new group.
  function cut(items, rows = new Map()) {
    const size = itemsPerGroup(columns, ROWS_PER_GROUP);
    groups = [];
    groupOfPath = new Map();
    for (let start = 0; start < items.length; start += size) {
      const group = groupOf(items.slice(start, start + size));
      for (const item of group.items) groupOfPath.set(item.path, groups.length);
      groups.push(group);
      if (group.items.every((item) => rows.has(item.path))) {
        group.rows.append(...group.items.map((item) => rows.get(item.path)));
        group.built = true;
      }
    }
  }

  return {
    // Draws `items` afresh in a grid of `gridColumns` columns (1 when not
    // known).
    draw(items, gridColumns) {
      redraws += 1;
      columns = gridColumns ?? 1;
      loadsStarted = 0;
      cut(items);
      groups.forEach((group, index) => group.element.classList.toggle("is-near", index < FIRST_NEAR_GROUPS));
      for (let index = 0; index < Math.min(FIRST_NEAR_GROUPS, groups.length); index += 1) build(index);
      list.replaceChildren(...groups.map((group) => group.element));
      near.watch(groups.map((group) => group.element), FIRST_NEAR_GROUPS);
      // The rest is built after the frame that shows the first rows.
      const redraw = redraws;
      if (unbuilt() !== -1) requestAnimationFrame(() => buildLater(redraw));
    },
    // Whether the list is drawn with `items` (the same items, in order) in a
    // grid of `gridColumns` columns, so that drawing them again would change
    // nothing.
    holds(items, gridColumns) {
      if ((gridColumns ?? 1) !== columns) return false;
      const drawn = drawnItems();
      return drawn.length === items.length && drawn.every((item, index) => item === items[index]);
    },
    // Empties the list.
    clear() {
      redraws += 1;
      groups = [];
      groupOfPath = new Map();
      near.watch([], 0);
      list.replaceChildren();
    },
    // The grid got `gridColumns` columns: the same rows are grouped again in
    // whole rows, so that the groups still line up as one grid. Nothing
    // changes while the number is not known (the list is not shown).
    regroup(gridColumns) {
      if (groups.length === 0 || gridColumns === null || gridColumns === columns) return;
      complete();
      const items = drawnItems();
      const rows = new Map(builtRows().map((row) => [row.dataset.path, row]));
      const scrollTop = list.scrollTop;
      // A row moved to another group loses the keyboard focus; it takes it
      // back.
      const focused = list.contains(document.activeElement) ? document.activeElement : null;
      columns = gridColumns;
      cut(items, rows);
      loadsStarted = groups.length;
      list.replaceChildren(...groups.map((group) => group.element));
      list.scrollTop = scrollTop;
      near.watch(groups.map((group) => group.element), 0);
      near.update();
      // (A row is focusable only while it is displayed.)
      if (focused) nearRowOf(focused.dataset.path)?.focus({ preventScroll: true });
    },
    nearRowOf,
    // The rows in the list's view, in order, each as its path and how far
    // its top lies below the view's top (less than 0 for a row cut by it).
    rowsInView() {
      const top = viewTop();
      const bottom = top + list.clientHeight;
      const inView = [];
      for (const group of groups) {
        if (!group.element.classList.contains("is-near")) continue;
        for (const row of group.rows.children) {
          const box = row.getBoundingClientRect();
          if (box.bottom > top && box.top < bottom) inView.push({ path: row.dataset.path, offset: box.top - top });
        }
      }
      return inView;
    },
    // Scrolls the list so that the row of a listed `path` that the filter
    // shows lies `offset` px below the view's top; false for another path.
    // The rows near that place are laid out before it is read again, so
    // that the heights of the groups above it are their own.
    placeRow(path, offset) {
      const row = nearRowOf(path);
      if (!row) return false;
      const misplacedBy = () => row.getBoundingClientRect().top - viewTop() - offset;
      list.scrollTop += misplacedBy();
      near.update();
      list.scrollTop += misplacedBy();
      return true;
    },
    complete,
    bandGeometry,
    // The rows built so far.
    builtRows,
  };
}
