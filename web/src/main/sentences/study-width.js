// Keeps the window at least as wide as the study layout's top row needs
// (desktop shell only), recomputed at most once per frame after the row or
// its buttons change size, when fonts load and when the layout changes.
import { inDesktopShell } from "../../shell/core.js";
import { LogicalSize } from "../../shell/dpi.js";
import { getCurrentWindow } from "../../shell/window.js";
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { currentListeningMode } from "../player/listening-state.js";
import { MIN_WINDOW_WIDTH } from "../window-size-rules.js";
import { STUDY_MIN_HEIGHT, minimumWidth, naturalWidth, neededWidth } from "./study-width-rules.js";

let row = null;
let stage = null;
let applied = null;
let frame = null;

const px = (value) => Number.parseFloat(value) || 0;

// The box of an element for naturalWidth, read from the page.
function boxOf(element) {
  const style = getComputedStyle(element);
  const children = [...element.children]
    .filter((child) => {
      const childStyle = getComputedStyle(child);
      return childStyle.display !== "none" && childStyle.position !== "absolute" && childStyle.position !== "fixed";
    })
    .map((child) => {
      const childStyle = getComputedStyle(child);
      const flex = childStyle.display.includes("flex");
      return {
        ...(flex ? boxOf(child) : { width: child.getBoundingClientRect().width }),
        flex,
        marginX: px(childStyle.marginLeft) + px(childStyle.marginRight),
      };
    });
  return {
    children,
    gap: px(style.columnGap),
    paddingX: px(style.paddingLeft) + px(style.paddingRight),
    borderX: px(style.borderLeftWidth) + px(style.borderRightWidth),
  };
}

async function apply() {
  frame = null;
  const study = !stage.hidden && openState.audio && currentListeningMode() === "study";
  const rowWidth = row.getBoundingClientRect().width;
  const needed = neededWidth(naturalWidth(boxOf(row)), rowWidth, window.innerWidth, MIN_WINDOW_WIDTH);
  const width = minimumWidth({ study, needed, screenWidth: screen.availWidth, normalMinWidth: MIN_WINDOW_WIDTH });
  if (width === applied) return;
  applied = width;
  try {
    const appWindow = getCurrentWindow();
    await appWindow.setMinSize(new LogicalSize(width, STUDY_MIN_HEIGHT));
    if (study && width > MIN_WINDOW_WIDTH && window.innerWidth < width) {
      const [maximized, fullscreen] = await Promise.all([appWindow.isMaximized(), appWindow.isFullscreen()]);
      if (!maximized && !fullscreen) {
        await appWindow.setSize(new LogicalSize(width, Math.max(STUDY_MIN_HEIGHT, window.innerHeight)));
      }
    }
  } catch {
    applied = null;
  }
}

export function refreshStudyWidth() {
  if (!row || frame !== null) return;
  frame = requestAnimationFrame(apply);
}

export function initStudyWidth() {
  if (!inDesktopShell()) return;
  row = requireElement(".audio-stage-top");
  stage = requireElement("#audio-stage");
  const observer = new ResizeObserver(refreshStudyWidth);
  observer.observe(row);
  for (const button of row.querySelectorAll("button")) observer.observe(button);
  document.fonts?.ready.then(refreshStudyWidth);
}
