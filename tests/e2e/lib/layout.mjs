// Layout checks of what a user sees: every shown element of a list lies
// inside the window, is not covered by another element at its centre, and
// shows its whole text (no clipped or hidden overflow).

// Page script: args[0] is a list of CSS selectors. Answers the problems, one
// text each, for the elements that are shown (hidden ones are skipped).
const LAYOUT_SCRIPT = `
  const problems = [];
  const shown = (el) => {
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    return style.display !== "none" && style.visibility !== "hidden" && box.width > 0 && box.height > 0;
  };
  for (const selector of args[0]) {
    for (const el of document.querySelectorAll(selector)) {
      if (!shown(el)) continue;
      const name = selector + (el.id ? "#" + el.id : "") + " " + JSON.stringify((el.textContent ?? "").trim().slice(0, 40));
      const box = el.getBoundingClientRect();
      if (box.left < -0.5 || box.top < -0.5 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
        problems.push(name + " lies outside the window: " + JSON.stringify([box.left, box.top, box.right, box.bottom].map(Math.round)));
        continue;
      }
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (!top || !(el === top || el.contains(top))) {
        problems.push(name + " is covered by " + (top ? top.tagName + "." + top.className : "nothing"));
      }
      if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
        const style = getComputedStyle(el);
        if (style.overflowX !== "visible" || style.overflowY !== "visible" || style.textOverflow === "ellipsis") {
          problems.push(name + " cuts its content: " + el.scrollWidth + "x" + el.scrollHeight + " in " + el.clientWidth + "x" + el.clientHeight);
        }
      }
    }
  }
  return problems;`;

// The problems of the elements matching `selectors` in the current window.
export async function layoutProblems(app, selectors) {
  const answer = await app.evaluate(LAYOUT_SCRIPT, [selectors]);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}
