// Layout checks run inside a page: whether elements lie inside the window,
// are cut by an ancestor that clips, or are covered by something else, and
// how many lines a label takes. Each check answers a list of problems as
// text ("#id: why"), empty when all is well, so a failure names them all.

// Page script: args[0] = selectors. An element is usable when it has a size,
// lies inside the window, no clipping ancestor cuts it, and a hit test at its
// centre and near its four corners lands on it.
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
  for (let a = element.parentElement; a && a !== document.documentElement; a = a.parentElement) {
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
  const inset = Math.min(3, r.width / 4, r.height / 4);
  const points = [
    [r.left + r.width / 2, r.top + r.height / 2],
    [r.left + inset, r.top + inset], [r.right - inset, r.top + inset],
    [r.left + inset, r.bottom - inset], [r.right - inset, r.bottom - inset],
  ];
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
  const tops = new Set();
  for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top));
  if (tops.size > most) problems.push(selector + ": " + tops.size + " lines for " + JSON.stringify(element.textContent.trim()));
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
