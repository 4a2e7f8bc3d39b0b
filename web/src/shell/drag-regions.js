// Window drag regions: a primary-button press directly on an element with the
// attribute data-shell-drag-region (not on anything inside it) moves the
// window; a double press toggles maximize.
export const DRAG_REGION_ATTRIBUTE = "data-shell-drag-region";

export function installDragRegions(invoke) {
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
    event.preventDefault();
    const operation = event.detail === 2 ? "window.toggle_maximize" : "window.start_dragging";
    invoke(operation, {}).catch(() => {});
  });
}
