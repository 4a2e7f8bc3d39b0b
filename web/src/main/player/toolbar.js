// The toolbar: the 39 buttons placed in the dock or the pool by the stored
// layout, the three one-time updates, fitting the dock to its width, and the
// edit mode in which buttons are dragged between dock and pool.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { refreshControls } from "../refresh-controls.js";
import { setStatus } from "../status-line.js";
import { readStoredText, tryReadStoredText, writeStoredJson, writeStoredText } from "./stored.js";
import { wireToolbarDrag } from "./toolbar-drag.js";
import {
  ONE_TIME_UPDATES,
  TOOLBAR_ACTION_IDS,
  TOOLBAR_LAYOUT_KEY,
  fitLayout,
  forceOpen,
  moveInLayout,
  parseLayout,
  slotCount,
} from "./toolbar-layout.js";

const buttons = new Map();
let layout = { docked: [], pooled: [] };
let editing = false;
let dock = null;
let pool = null;
let poolList = null;
let editButton = null;

export const toolbarEditing = () => editing;
export const toolbarButton = (id) => buttons.get(id) ?? null;

export function loadToolbarLayout() {
  layout = parseLayout(readStoredText(TOOLBAR_LAYOUT_KEY));
}

export function saveToolbarLayout() {
  return writeStoredJson(TOOLBAR_LAYOUT_KEY, { docked: layout.docked, pooled: layout.pooled });
}

// Each update runs once per profile; its flag records that it ran.
function runOneTimeUpdates() {
  for (const update of ONE_TIME_UPDATES) {
    const flag = tryReadStoredText(update.flag);
    if (flag === null || flag.text === "1") continue;
    const result = update.run(layout);
    layout = result.layout;
    if (result.moved) saveToolbarLayout();
    writeStoredText(update.flag, "1");
  }
}

function currentSlotCount() {
  return slotCount(dock.getBoundingClientRect().width, layout.docked.length);
}

// Buttons beyond the dock's slots go to the front of the pool.
export function fitDock(announce) {
  const result = fitLayout(layout, currentSlotCount());
  layout = result.layout;
  if (announce && result.moved > 0) {
    setStatus(translateText("幅が狭いため {0} 個のボタンをしまいました", result.moved), true);
  }
  return result.moved;
}

export function renderToolbar() {
  dock.classList.toggle("is-editing", editing);
  const docked = layout.docked.map((id) => buttons.get(id));
  if (editing) {
    // Never fewer slots than docked buttons, so no button is left out.
    const slots = Math.max(currentSlotCount(), docked.length);
    const slotElements = [];
    for (let index = 0; index < slots; index += 1) {
      const slot = document.createElement("div");
      slot.className = "toolbar-slot";
      slot.dataset.slotIndex = String(index);
      if (docked[index]) {
        slot.classList.add("is-filled");
        slot.append(docked[index]);
      } else {
        slot.classList.add("is-empty");
      }
      slotElements.push(slot);
    }
    dock.replaceChildren(...slotElements);
  } else {
    dock.replaceChildren(...docked);
  }
  poolList.replaceChildren(...layout.pooled.map((id) => buttons.get(id)));
}

// target: "dock" (at index, default the end) or "pool".
export function moveToolbarButton(id, target, index) {
  const result = moveInLayout(layout, id, target, index, currentSlotCount());
  layout = result.layout;
  if (result.refused) {
    setStatus(translateText("これ以上ボタンを置けません。ウィンドウを広げるか、別のボタンを外してください"), true);
  }
  saveToolbarLayout();
  renderToolbar();
  refreshControls();
}

export function setToolbarEditing(on) {
  editing = on;
  document.body.classList.toggle("is-toolbar-editing", on);
  editButton.classList.toggle("is-active", on);
  editButton.setAttribute("aria-pressed", String(on));
  pool.hidden = !on;
  if (on) {
    fitDock(true);
    setStatus(translateText("ドラッグで追加・削除・並べ替えができます"), true);
  } else {
    const moved = fitDock(true);
    if (saveToolbarLayout() && moved === 0) setStatus(translateText("ボタン配置を保存しました"), true);
  }
  renderToolbar();
  // The common refresh also renews the pinning of the overlaid playback bar.
  refreshControls();
}

// A window resize: fits silently outside the edit mode, redraws the slots in it.
export function relayToolbar() {
  if (!editing && fitDock(false) > 0) saveToolbarLayout();
  renderToolbar();
}

function watchDockSize() {
  let frame = null;
  new ResizeObserver(() => {
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      if (fitDock(false) > 0) saveToolbarLayout();
      renderToolbar();
    });
  }).observe(dock);
}

// What the drag needs of the toolbar.
const dragTarget = {
  editing: () => editing,
  dock: () => dock,
  pool: () => pool,
  poolList: () => poolList,
  dockedCount: () => layout.docked.length,
  move: (id, target, index) => moveToolbarButton(id, target, index),
};

// runAction(id): the operation of an action id.
export function initToolbar(runAction) {
  dock = requireElement("#toolbar-dock");
  pool = requireElement("#toolbar-pool");
  poolList = requireElement("#toolbar-pool-list");
  editButton = requireElement("#toolbar-edit-button");
  for (const id of TOOLBAR_ACTION_IDS) {
    const button = document.querySelector(`[data-toolbar-id="${id}"]`);
    if (!button) throw new Error(`Missing toolbar button: ${id}`);
    buttons.set(id, button);
    wireToolbarDrag(id, button, dragTarget);
    button.addEventListener("click", () => runAction(id));
  }
  editButton.addEventListener("click", () => setToolbarEditing(!editing));

  loadToolbarLayout();
  runOneTimeUpdates();
  layout = forceOpen(layout);
  // The page starts with no file open, so the dock is not laid out and has
  // no width to fit; the size watch fits it once a file shows it. Measuring
  // it here would only force an extra layout of the whole page at start.
  renderToolbar();
  refreshControls();
  watchDockSize();
}
