// Layout checks run inside a page: whether elements lie inside the window,
// are cut by an ancestor that clips, or are covered by something else, and
// how many lines a label takes. Each check answers a list of problems as
// text ("#id: why"), empty when all is well, so a failure names them all.

// Page script: args[0] = selectors. An element is usable when it has a size,
// lies inside the window, no clipping ancestor cuts it, and hit tests at its
// centre and towards its four sides land on it.
const REACHABLE = `
const describe = (node) => node ? (node.id ? "#" + node.id : node.tagName.toLowerCase() + (node.className && typeof node.className === "string" ? "." + node.className.trim().split(/\\s+/).join(".") : "")) : "nothing";
const box = (r) => Math.round(r.left) + "," + Math.round(r.top) + " " + Math.round(r.width) + "x" + Math.round(r.height);
const problems = [];
for (const selector of args[0]) {
  const element = document.querySelector(selector);
  if (!element) { problems.push(selector + ": missing"); continue; }
  const r = element.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) { problems.push(selector + ": not laid out"); continue; }
  if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
    problems.push(selector + ": outside the " + innerWidth + "x" + innerHeight + " window at " + box(r));
    continue;
  }
  let cut = null;
  // Ancestors clip up to the first one placed against the window.
  for (let a = element.parentElement, child = element; a && a !== document.documentElement; child = a, a = a.parentElement) {
    if (getComputedStyle(child).position === "fixed") break;
    const style = getComputedStyle(a);
    if (style.overflowX === "visible" && style.overflowY === "visible") continue;
    const ar = a.getBoundingClientRect();
    const left = ar.left + a.clientLeft, top = ar.top + a.clientTop;
    if (r.left < left - 0.5 || r.top < top - 0.5 || r.right > left + a.clientWidth + 0.5 || r.bottom > top + a.clientHeight + 0.5) {
      cut = describe(a) + " (" + box({ left, top, width: a.clientWidth, height: a.clientHeight }) + ")";
      break;
    }
  }
  if (cut) { problems.push(selector + ": cut by " + cut + " at " + box(r)); continue; }
  // The centre and four points between it and the edges (rounded corners
  // are not the element's to hit).
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const points = [[x, y], [r.left + r.width / 5, y], [r.right - r.width / 5, y], [x, r.top + r.height / 5], [x, r.bottom - r.height / 5]];
  for (const [x, y] of points) {
    const hit = document.elementFromPoint(x, y);
    if (hit !== element && !element.contains(hit)) {
      problems.push(selector + ": covered by " + describe(hit) + " at " + Math.round(x) + "," + Math.round(y));
      break;
    }
  }
}
return problems;`;

// Page script: args[0] = [[selector, most lines]]. A label that needs more
// lines than allowed, or whose text is cut at its edge, is a problem.
const LINES = `
const problems = [];
for (const [selector, most] of args[0]) {
  const element = document.querySelector(selector);
  if (!element) { problems.push(selector + ": missing"); continue; }
  const range = document.createRange();
  range.selectNodeContents(element);
  // Boxes that overlap vertically share a line (a badge sits a little
  // higher or lower than the text beside it).
  const rects = [...range.getClientRects()].filter((rect) => rect.width > 0).sort((a, b) => a.top - b.top);
  let lines = 0;
  let bottom = -Infinity;
  for (const rect of rects) {
    if (rect.top >= bottom - 1) { lines += 1; bottom = rect.bottom; } else bottom = Math.max(bottom, rect.bottom);
  }
  if (lines > most) problems.push(selector + ": " + lines + " lines for " + JSON.stringify(element.textContent.trim()));
  if (element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== "visible") {
    problems.push(selector + ": text cut (" + element.scrollWidth + " > " + element.clientWidth + ")");
  }
}
return problems;`;

// Page script: args[0] = selectors; pairs whose boxes overlap.
const OVERLAPS = `
const boxes = args[0].map((selector) => [selector, document.querySelector(selector)])
  .filter(([, element]) => element && element.getClientRects().length > 0)
  .map(([selector, element]) => [selector, element.getBoundingClientRect()]);
const problems = [];
for (let i = 0; i < boxes.length; i += 1) {
  for (let j = i + 1; j < boxes.length; j += 1) {
    const [a, ra] = boxes[i];
    const [b, rb] = boxes[j];
    const x = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
    const y = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
    if (x > 0.5 && y > 0.5) problems.push(a + " overlaps " + b + " by " + Math.round(x) + "x" + Math.round(y));
  }
}
return problems;`;

export function layoutProbe(page) {
  return {
    unreachable: (selectors) => page(REACHABLE, [selectors]),
    badLines: (limits) => page(LINES, [limits]),
    overlaps: (selectors) => page(OVERLAPS, [selectors]),
  };
}
