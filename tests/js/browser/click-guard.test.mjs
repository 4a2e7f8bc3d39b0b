import assert from "node:assert/strict";
import { test } from "node:test";
import { installOpeningClickGuard, noteOpeningClick } from "../../../web/src/main/browser/click-guard.js";

const PRESS = ["pointerdown", "mousedown", "pointerup", "mouseup", "click"];

// A window stand-in: the guard listens first, the page's handlers after it.
function pageWithGuard() {
  const target = new EventTarget();
  installOpeningClickGuard(target);
  const reached = [];
  for (const type of [...PRESS, "dblclick"]) target.addEventListener(type, (event) => reached.push(event));
  return { target, reached };
}

// One press with the system's click count; the page opens an entry on its
// click when `opens` is set. Answers the events the page's handlers saw and
// whether any default action was cancelled.
function press({ target, reached }, detail, opens = false) {
  reached.length = 0;
  let cancelled = false;
  for (const type of [...PRESS, ...(detail === 2 ? ["dblclick"] : [])]) {
    const event = new Event(type, { cancelable: true });
    Object.defineProperty(event, "detail", { value: detail });
    target.dispatchEvent(event);
    cancelled ||= event.defaultPrevented;
    if (type === "click" && opens && reached.includes(event)) noteOpeningClick();
  }
  return { reached: reached.map((event) => event.type).join(" "), cancelled };
}

const WHOLE = { reached: PRESS.join(" "), cancelled: false };
const WHOLE_DOUBLE = { reached: [...PRESS, "dblclick"].join(" "), cancelled: false };
const NOTHING = { reached: "", cancelled: true };

test("the presses that continue a click that opened an entry reach nothing; any other press acts", () => {
  const cases = [
    ["a double-click whose first press opens", [[1, true], [2]], [WHOLE, NOTHING]],
    ["a triple-click whose first press opens", [[1, true], [2], [3]], [WHOLE, NOTHING, NOTHING]],
    ["a second press outside the double-click time or distance", [[1, true], [1]], [WHOLE, WHOLE]],
    ["a double-click inside the opened view, made later", [[1, true], [1], [2]], [WHOLE, WHOLE, WHOLE_DOUBLE]],
    ["a double-click whose first press opens nothing", [[1], [2]], [WHOLE, WHOLE_DOUBLE]],
    ["an opening click after the double-click's second press", [[1], [2, true], [3], [1]], [WHOLE, WHOLE_DOUBLE, NOTHING, WHOLE]],
  ];
  for (const [name, presses, expected] of cases) {
    const page = pageWithGuard();
    press(page, 1);
    const outcomes = presses.map(([detail, opens]) => press(page, detail, opens));
    assert.deepEqual(outcomes, expected, name);
  }
});
