// Dragging toolbar buttons in the edit mode: a press starts a drag once the
// pointer has moved 6 px, a floating copy follows the pointer, and the drop
// target under the release point (a dock slot or the pool) gets the button.
// Clicks in the edit mode are stopped, except on open and open-new.
import { dragHasStarted, nearestSlotIndex } from "./toolbar-layout.js";

const OPENERS = new Set(["open", "open-new"]);

let drag = null;
// Stays set until the release's own click has been filtered.
let dragJustEnded = false;

function clearMarks(toolbar) {
  for (const marked of document.querySelectorAll(".toolbar-slot.is-drop-target")) marked.classList.remove("is-drop-target");
  toolbar.poolList().classList.remove("is-drop-target");
}

// The drop target at a point, the floating copy aside: {target, index, element}.
function dropTargetAt(x, y, toolbar) {
  const under = document.elementFromPoint(x, y);
  if (!under) return null;
  const poolList = toolbar.poolList();
  if (poolList.contains(under) || toolbar.pool().contains(under)) return { target: "pool", element: poolList };
  const dock = toolbar.dock();
  if (!dock.contains(under)) return null;
  const slot = under.closest(".toolbar-slot");
  if (slot && dock.contains(slot)) {
    const index = Number.parseInt(slot.dataset.slotIndex, 10);
    return { target: "dock", index: Number.isInteger(index) ? index : toolbar.dockedCount(), element: slot };
  }
  const slots = [...dock.querySelectorAll(".toolbar-slot")];
  const centres = slots.map((element) => {
    const rect = element.getBoundingClientRect();
    return rect.left + rect.width / 2;
  });
  const index = nearestSlotIndex(x, centres, toolbar.dockedCount());
  return { target: "dock", index, element: slots[index] ?? null };
}

function startDrag(button) {
  const ghost = button.cloneNode(true);
  ghost.removeAttribute("id");
  ghost.classList.add("toolbar-ghost");
  ghost.style.width = `${drag.rect.width}px`;
  ghost.style.height = `${drag.rect.height}px`;
  // elementFromPoint looks through the copy.
  ghost.style.pointerEvents = "none";
  document.body.append(ghost);
  button.classList.add("is-dragging-source");
  drag.ghost = ghost;
  drag.started = true;
}

function onMove(event, button, toolbar) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  const point = { x: event.clientX, y: event.clientY };
  if (!drag.started) {
    if (!dragHasStarted(drag.start, point)) return;
    startDrag(button);
  }
  drag.ghost.style.left = `${point.x - drag.offset.x}px`;
  drag.ghost.style.top = `${point.y - drag.offset.y}px`;
  clearMarks(toolbar);
  dropTargetAt(point.x, point.y, toolbar)?.element?.classList.add("is-drop-target");
}

function onRelease(event, button, toolbar, listeners) {
  if (!drag || event.pointerId !== drag.pointerId) return;
  const ending = drag;
  drag = null;
  window.removeEventListener("pointermove", listeners.move);
  window.removeEventListener("pointerup", listeners.release);
  window.removeEventListener("pointercancel", listeners.release);
  ending.ghost?.remove();
  button.classList.remove("is-dragging-source");
  clearMarks(toolbar);
  if (!ending.started) return;
  dragJustEnded = true;
  setTimeout(() => {
    dragJustEnded = false;
  }, 0);
  const drop = dropTargetAt(event.clientX, event.clientY, toolbar);
  if (drop?.target === "dock") toolbar.move(ending.id, "dock", drop.index);
  else if (drop?.target === "pool") toolbar.move(ending.id, "pool");
}

export function wireToolbarDrag(id, button, toolbar) {
  // Runs before the button's own click listener.
  button.addEventListener("click", (event) => {
    if (!toolbar.editing()) return;
    if (OPENERS.has(id) && !dragJustEnded) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  });
  button.addEventListener("pointerdown", (event) => {
    if (!toolbar.editing() || event.button !== 0 || drag) return;
    event.preventDefault();
    event.stopPropagation();
    const rect = button.getBoundingClientRect();
    drag = {
      id,
      pointerId: event.pointerId,
      start: { x: event.clientX, y: event.clientY },
      rect,
      offset: { x: event.clientX - rect.left, y: event.clientY - rect.top },
      started: false,
      ghost: null,
    };
    const listeners = {};
    listeners.move = (moveEvent) => onMove(moveEvent, button, toolbar);
    listeners.release = (upEvent) => onRelease(upEvent, button, toolbar, listeners);
    window.addEventListener("pointermove", listeners.move);
    window.addEventListener("pointerup", listeners.release);
    window.addEventListener("pointercancel", listeners.release);
  });
}
