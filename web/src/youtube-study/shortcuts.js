// Shortcut keys: running the bound actions, the dialog that assigns keys,
// and sending the keys to the player so that they work there too.
import { translateText } from "../i18n/index.js";
import { clearRepeat, goToRow, repeatRow } from "./caption-list.js";
import {
  DEFAULT_SHORTCUTS,
  SHORTCUT_ACTIONS,
  SHORTCUT_LABELS,
  actionForKey,
  keyLabel,
  keyName,
  navigationRow,
  navigationTarget,
  shortcutKeys,
  withShortcut,
} from "./panel-rules.js";
import { control, markInteraction, markStudyAction, panel, storeShortcuts } from "./panel-state.js";
import { pressTranslate } from "./translation-run.js";
import { closeWordPopup, wordPopupOpen } from "./word-popup.js";

let dialog = null;
let keyList = null;
let capturing = null;

export function sendShortcutKeys() {
  control({ type: "shortcuts", keys: shortcutKeys(panel.shortcuts) });
}

export function runShortcut(action) {
  markStudyAction();
  if (action === "prev" || action === "next" || action === "replay") {
    const current = navigationRow({
      cues: panel.cues,
      repeatingRow: panel.repeatingRow,
      activeRow: panel.activeRow,
      time: panel.time,
    });
    const target = navigationTarget(action, current, panel.cues.length);
    if (target != null) goToRow(target);
  } else if (action === "repeat") {
    if (panel.repeatingRow != null) {
      clearRepeat();
    } else {
      const current = navigationRow({ cues: panel.cues, repeatingRow: null, activeRow: panel.activeRow, time: panel.time });
      if (current != null) repeatRow(current);
    }
  } else if (action === "toggle") {
    control({ type: "toggle" });
  } else if (action === "translate") {
    pressTranslate();
  }
}

export function shortcutsDialogOpen() {
  return dialog.open;
}

function drawKeyList() {
  const rows = SHORTCUT_ACTIONS.map((action) => {
    const row = document.createElement("li");
    const label = document.createElement("span");
    label.textContent = translateText(SHORTCUT_LABELS[action]);
    const key = document.createElement("button");
    key.type = "button";
    key.className = "ys-shortcut-key";
    key.dataset.action = action;
    const bound = panel.shortcuts[action];
    key.classList.toggle("is-capturing", capturing === action);
    key.textContent =
      capturing === action ? translateText("キーを押してください") : bound ? keyLabel(bound) : translateText("未設定");
    row.append(label, key);
    return row;
  });
  keyList.replaceChildren(...rows);
}

function changeShortcuts(shortcuts) {
  storeShortcuts(shortcuts);
  drawKeyList();
  sendShortcutKeys();
}

function onCaptureKey(event) {
  event.preventDefault();
  event.stopPropagation();
  const action = capturing;
  if (event.key === "Escape") {
    capturing = null;
    drawKeyList();
    return;
  }
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.key === "Backspace" || event.key === "Delete") {
    capturing = null;
    changeShortcuts(withShortcut(panel.shortcuts, action, null));
    return;
  }
  const name = keyName(event.key);
  if (!name) return;
  capturing = null;
  changeShortcuts(withShortcut(panel.shortcuts, action, name));
}

function closeDialog() {
  capturing = null;
  if (dialog.open) dialog.close();
}

function onKeyDown(event) {
  markInteraction();
  if (capturing) {
    onCaptureKey(event);
    return;
  }
  if (event.key === "Escape" && wordPopupOpen()) {
    closeWordPopup();
    return;
  }
  if (dialog.open || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.target instanceof Element && event.target.closest("input, textarea")) return;
  const action = actionForKey(panel.shortcuts, keyName(event.key));
  if (!action) return;
  event.preventDefault();
  if (!event.repeat) runShortcut(action);
}

export function initShortcuts() {
  dialog = document.querySelector("#ys-shortcuts");
  keyList = document.querySelector("#ys-shortcut-list");
  document.addEventListener("keydown", onKeyDown, true);
  document.querySelector("#ys-shortcuts-open").addEventListener("click", () => {
    drawKeyList();
    dialog.showModal();
  });
  document.querySelector("#ys-shortcuts-close").addEventListener("click", closeDialog);
  document.querySelector("#ys-shortcuts-reset").addEventListener("click", () => changeShortcuts({ ...DEFAULT_SHORTCUTS }));
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) closeDialog();
  });
  dialog.addEventListener("cancel", (event) => {
    // Escape during a capture belongs to the capture.
    if (capturing) event.preventDefault();
    else capturing = null;
  });
  keyList.addEventListener("click", (event) => {
    const key = event.target.closest(".ys-shortcut-key");
    if (!key) return;
    capturing = key.dataset.action;
    drawKeyList();
  });
}
