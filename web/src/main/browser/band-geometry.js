// Where a marquee's band lies over a list and which items it touches. A
// geometry answers two things, in the window's (client) coordinates:
//   - pin(x, y): the band's start point, as a function that answers where
//     that point of the list's content is now, as the list scrolls;
//   - hits(rect): the paths of the items whose boxes touch `rect`, in
//     document order.
// A list that draws its items in groups provides its own (drawn-groups.js),
// which reads only the groups the band reaches; any other list reads every
// item's box once, when the band starts.
import { rectsIntersect } from "./file-ops-rules.js";

const providers = {};

// `makeGeometry()` answers a geometry for the list of `scope` at a band's
// start.
export function provideBandGeometry(scope, makeGeometry) {
  providers[scope] = makeGeometry;
}

export function bandGeometry(scope, list, items) {
  return providers[scope]?.() ?? itemBoxesGeometry(list, items());
}

// The items' boxes, read once in the list's content coordinates: they do not
// move while the band is swept, only the list scrolls.
function itemBoxesGeometry(list, items) {
  const origin = () => {
    const box = list.getBoundingClientRect();
    return { x: box.left - list.scrollLeft, y: box.top - list.scrollTop };
  };
  const start = origin();
  const boxes = items.map((item) => {
    const box = item.getBoundingClientRect();
    const left = box.left - start.x;
    const top = box.top - start.y;
    return { path: item.dataset.path, box: { left, top, right: left + box.width, bottom: top + box.height } };
  });
  return {
    pin(x, y) {
      const content = { x: x - start.x, y: y - start.y };
      return () => {
        const now = origin();
        return { x: content.x + now.x, y: content.y + now.y };
      };
    },
    hits(rect) {
      const now = origin();
      const band = { left: rect.left - now.x, right: rect.right - now.x, top: rect.top - now.y, bottom: rect.bottom - now.y };
      return boxes.filter(({ box }) => rectsIntersect(box, band)).map(({ path }) => path);
    },
  };
}
