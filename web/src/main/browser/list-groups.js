// How the file browser's list is cut into groups. In the icon views each
// group is a grid of its own with the list's columns (browser.css), so a
// group must hold whole rows for the groups to line up as one grid.

// The items of a group of about `rows` items that fills whole grid rows of
// `columns` cells.
export function itemsPerGroup(columns, rows) {
  return columns * Math.max(1, Math.round(rows / columns));
}

// The width the list's scroll bar takes, learnt when the list first
// overflows (0 for scroll bars drawn over the content).
let scrollBarWidth = 0;

// The number of cells in a row of the grid that the view `mode` draws in
// `list`: 1 outside the icon views; null while the list has no width; else
// as many cells of the stylesheet's least width (--cell-min) as fit with
// their gaps (--cell-gap), as the grid's auto-fill lays them out. An empty
// list, about to be drawn, is taken to overflow, as a list of many groups
// does.
export function gridColumns(list, mode) {
  if (list.offsetWidth === 0) return mode === "icons" || mode === "large-icons" ? null : 1;
  const style = getComputedStyle(list);
  const bar = list.offsetWidth - list.clientWidth - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth);
  if (list.scrollHeight > list.clientHeight) scrollBarWidth = bar;
  if (mode !== "icons" && mode !== "large-icons") return 1;
  const barToCome = list.childElementCount === 0 ? scrollBarWidth - bar : 0;
  const cell = parseFloat(style.getPropertyValue("--cell-min"));
  const gap = parseFloat(style.getPropertyValue("--cell-gap"));
  const width = list.clientWidth - barToCome - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  if (!(cell > 0) || !(gap >= 0) || !(width > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (cell + gap)));
}
