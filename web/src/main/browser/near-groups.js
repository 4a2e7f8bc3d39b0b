// Which groups of the file browser's list are near its view: those within
// one view above and below it. Only the rows of near groups are displayed
// (browser.css). The marks follow the list's scroll position in its scroll
// event, which the engine fires before it draws the scrolled frame, so rows
// scrolled into view at any speed, by wheel, keys or the scroll bar, are
// drawn in that frame rather than after an observer's later report.
//
// A group away from the view keeps the height its rows had when they were
// last laid out, or an estimate until they have been (browser.css). A group
// whose height still changes (laid out for the first time, a name that wraps,
// a picture that arrives) while it lies wholly above the view would move
// every row in view: the view follows it, so that rows in view move only as
// the list scrolls.
const NEAR_VIEWS = 1;

// The groups' top and bottom edges, in the list's scrolled content, are
// read from their boxes: a group away from the view keeps the place of its
// rows, so its box is known without laying out its rows.
function edgesOf(group, listTop, scrollTop) {
  const box = group.getBoundingClientRect();
  return { top: box.top - listTop + scrollTop, bottom: box.bottom - listTop + scrollTop };
}

// The index of the first group whose bottom is below `y`, among groups in
// order of place (groups.length when none is).
export function firstGroupEndingBelow(groups, y, edges) {
  let low = 0;
  let high = groups.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (edges(groups[middle]).bottom > y) high = middle;
    else low = middle + 1;
  }
  return low;
}

// Keeps the `is-near` mark of the groups of `list`, handed over in order by
// `watch` each time the list is drawn; `beforeNear(from, to)` is told which
// groups (indexes from, up to to) are about to be marked.
export function nearGroups(list, beforeNear) {
  let groups = [];
  let nearFrom = 0;
  let nearTo = 0;

  // Marks the groups within `margin` pixels of the view. A hidden list (no
  // height) keeps its marks, so that its rows near the view are displayed
  // the moment it shows again.
  function mark(margin) {
    if (groups.length === 0 || list.clientHeight === 0) return;
    const scrollTop = list.scrollTop;
    const listTop = list.getBoundingClientRect().top + list.clientTop;
    const edges = (group) => edgesOf(group, listTop, scrollTop);
    const from = firstGroupEndingBelow(groups, scrollTop - margin, edges);
    let to = from;
    const bottom = scrollTop + list.clientHeight + margin;
    while (to < groups.length && edges(groups[to]).top < bottom) to += 1;
    const leaving = [];
    for (let index = nearFrom; index < nearTo; index += 1) {
      if (index < from || index >= to) leaving.push(groups[index]);
    }
    // Read before anything changes, while the layout is still clean.
    const heights = leaving.map((group) => group.getBoundingClientRect().height);
    beforeNear(from, to);
    leaving.forEach((group, index) => {
      group.style.setProperty("--laid-out-height", `${heights[index]}px`);
      group.classList.remove("is-near");
    });
    for (let index = from; index < to; index += 1) groups[index].classList.add("is-near");
    nearFrom = from;
    nearTo = Math.max(to, from);
  }

  const update = () => mark(list.clientHeight * NEAR_VIEWS);

  list.addEventListener("scroll", update, { passive: true });
  new ResizeObserver(update).observe(list);
  const followedHeights = groupHeights(list, () => groups);
  return {
    // The list now holds `drawn` (an array of groups in order), with the
    // first `nearCount` marked near; the marks follow the view from now on.
    watch(drawn, nearCount) {
      groups = drawn;
      followedHeights.watch(drawn);
      nearFrom = 0;
      nearTo = Math.min(nearCount, drawn.length);
      // The first groups were marked before their rows had their real
      // heights; the marks are checked in the first frame, which shows the
      // groups in view alone, so that a redraw's first frame costs a screen
      // of rows. The groups within a view of it follow once it is drawn.
      if (drawn.length > 0) {
        requestAnimationFrame(() => {
          mark(0);
          setTimeout(update, 0);
        });
      }
    },
    // Marks the groups near the view at once, as after a jump the list made
    // itself.
    update,
    // Marks one more group near until the view next moves.
    bringNear(index) {
      groups[index].classList.add("is-near");
      nearFrom = Math.min(nearFrom, index);
      nearTo = Math.max(nearTo, index + 1);
    },
  };
}

// Follows the heights of the groups of `list` (`drawn()`, in order) after
// each layout, before the frame is drawn, and scrolls the list by what the
// groups wholly above the view grew or shrank. A hidden list reports no
// heights and changes nothing.
function groupHeights(list, drawn) {
  const heightOf = new WeakMap();
  const observer = new ResizeObserver((entries) => {
    if (list.clientHeight === 0) return;
    const groups = drawn();
    const indexOf = new Map(groups.map((group, index) => [group, index]));
    const changes = entries
      .filter((entry) => indexOf.has(entry.target))
      .sort((a, b) => indexOf.get(a.target) - indexOf.get(b.target));
    const listTop = list.getBoundingClientRect().top + list.clientTop;
    const viewTop = list.scrollTop;
    // The groups' tops are read in the new layout; less what the changed
    // groups before each grew, they are its tops before the change.
    let grownBefore = 0;
    let shift = 0;
    for (const { target } of changes) {
      const box = target.getBoundingClientRect();
      const before = heightOf.get(target);
      heightOf.set(target, box.height);
      if (before === undefined || before === box.height) continue;
      const topBefore = box.top - listTop + viewTop - grownBefore;
      if (topBefore + before <= viewTop) shift += box.height - before;
      grownBefore += box.height - before;
    }
    if (shift !== 0) list.scrollTop = viewTop + shift;
  });
  return {
    // The list now holds `groups`; their heights are followed from their
    // first layout on.
    watch(groups) {
      observer.disconnect();
      for (const group of groups) observer.observe(group);
    },
  };
}
