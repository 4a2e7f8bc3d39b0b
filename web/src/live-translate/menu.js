// The pop-up menu: buttons, opened at a point and kept 4 px inside the
// window; it closes before a chosen item runs, on a press outside it and on
// Escape.
import { ui } from "./elements.js";

const MARGIN_PX = 4;

export function menuIsOpen() {
  return !ui.menu.hidden;
}

export function closeMenu() {
  ui.menu.hidden = true;
  ui.menu.replaceChildren();
}

// items: [{label, run}]
export function openMenu(items, x, y) {
  closeMenu();
  for (const item of items) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "lt-menu-item";
    button.setAttribute("role", "menuitem");
    button.textContent = item.label;
    button.addEventListener("click", () => {
      closeMenu();
      item.run();
    });
    ui.menu.append(button);
  }
  ui.menu.hidden = false;
  const { width, height } = ui.menu.getBoundingClientRect();
  const left = Math.max(MARGIN_PX, Math.min(x, window.innerWidth - width - MARGIN_PX));
  const top = Math.max(MARGIN_PX, Math.min(y, window.innerHeight - height - MARGIN_PX));
  ui.menu.style.left = `${left}px`;
  ui.menu.style.top = `${top}px`;
  ui.menu.querySelector("button")?.focus();
}

export function wireMenu() {
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (menuIsOpen() && !ui.menu.contains(event.target)) closeMenu();
    },
    true,
  );
  document.addEventListener(
    "keydown",
    (event) => {
      if (event.key !== "Escape" || !menuIsOpen()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      closeMenu();
    },
    true,
  );
}
