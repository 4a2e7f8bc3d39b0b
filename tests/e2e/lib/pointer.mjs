// Mouse input through WebDriver's actions, aimed at the centre of elements.
import assert from "node:assert/strict";

// page(script, args) runs a script in the page and answers its value.
export function pointerTools(getApp, page) {
  const perform = (actions) => getApp().session.request("POST", "/actions", { actions });
  const mouse = (actions) => perform([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);

  async function centreOf(selector) {
    const rect = await page(
      `const r = document.querySelector(args[0]).getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), w: r.width };`,
      [selector],
    );
    assert.ok(rect.w > 0, `${selector} is not laid out`);
    return rect;
  }

  async function hover(selector) {
    const { x, y } = await centreOf(selector);
    await mouse([{ type: "pointerMove", origin: "viewport", x, y }]);
  }

  async function click(selector) {
    const { x, y } = await centreOf(selector);
    await mouse([
      { type: "pointerMove", origin: "viewport", x, y },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ]);
  }

  // Presses at the centre of `from`, moves in steps, releases over `to`.
  async function drag(from, to) {
    const start = await centreOf(from);
    const end = await centreOf(to);
    const steps = Array.from({ length: 8 }, (_, index) => ({
      type: "pointerMove",
      origin: "viewport",
      duration: 20,
      x: Math.round(start.x + ((end.x - start.x) * (index + 1)) / 8),
      y: Math.round(start.y + ((end.y - start.y) * (index + 1)) / 8),
    }));
    await mouse([
      { type: "pointerMove", origin: "viewport", x: start.x, y: start.y },
      { type: "pointerDown", button: 0 },
      ...steps,
      { type: "pointerUp", button: 0 },
    ]);
  }

  return { perform, centreOf, hover, click, drag };
}
