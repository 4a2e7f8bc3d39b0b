// Key names, the user's own shortcut keys and the order in which a key press
// is served. `keydownPlan` decides; the keyboard module carries it out.

export const AUDIO_SHORTCUTS_KEY = "videoplayer.audioShortcuts.v1";

// The actions that can get a key, in the order of the list and the lookup.
export const ASSIGNABLE_ACTIONS = [
  "play",
  "back-3", "back-5", "back-10", "back-30", "back-60", "back-180", "back-300",
  "forward-5", "forward-10", "forward-30", "forward-60", "forward-180", "forward-300",
  "speed-05", "speed-067", "speed-075", "speed-08", "speed-12", "speed-15", "speed-2", "speed-3", "speed-4",
  "reverse", "marker", "memo", "loop-all", "loop-ab", "trim", "screenshot",
  "prev-track", "next-track", "shuffle", "fullscreen", "transcript",
];

const NAMELESS_KEYS = new Set(["Unidentified", "Dead", "Process", "Shift", "Control", "Alt", "Meta"]);

// The name of a pressed key, or null when the press is no shortcut key.
export function shortcutKeyName(key) {
  if (typeof key !== "string" || key === "" || NAMELESS_KEYS.has(key)) return null;
  return [...key].length === 1 ? key.toLowerCase() : key;
}

const ARROW_LABELS = { ArrowLeft: "←", ArrowRight: "→", ArrowUp: "↑", ArrowDown: "↓" };

export function shortcutKeyLabel(name) {
  if (name === " ") return "Space";
  if (Object.hasOwn(ARROW_LABELS, name)) return ARROW_LABELS[name];
  return [...name].length === 1 ? name.toUpperCase() : name;
}

// The stored assignments, keeping only assignable actions with a key.
export function parseShortcuts(text) {
  let stored;
  try {
    stored = JSON.parse(text ?? "null");
  } catch {
    return {};
  }
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return {};
  const shortcuts = {};
  for (const action of ASSIGNABLE_ACTIONS) {
    const key = stored[action];
    if (typeof key === "string" && key !== "") shortcuts[action] = key;
  }
  return shortcuts;
}

// Gives key to action (taking it from any other action), or clears the
// action's key when key is null.
export function withShortcut(shortcuts, action, key) {
  const next = {};
  for (const [other, otherKey] of Object.entries(shortcuts)) {
    if (other === action || otherKey === key) continue;
    next[other] = otherKey;
  }
  if (key !== null) next[action] = key;
  return next;
}

// {shortcuts, changed}: the key taken away from whichever action holds it.
export function withoutKey(shortcuts, key) {
  const next = Object.fromEntries(Object.entries(shortcuts).filter(([, held]) => held !== key));
  return { shortcuts: next, changed: Object.keys(next).length !== Object.keys(shortcuts).length };
}

export function actionForKey(shortcuts, name) {
  return ASSIGNABLE_ACTIONS.find((action) => shortcuts[action] === name) ?? null;
}

const FIXED_KEYS = {
  arrowleft: "back-10",
  arrowright: "forward-10",
  f: "fullscreen",
  m: "mute",
  b: "marker",
  l: "loop-all",
  a: "loop-ab",
  t: "trim",
  s: "screenshot",
};

function fixedKeyAction(event) {
  if (event.code === "Space") return "play";
  if (event.key === "ArrowLeft" || event.key === "ArrowRight") return FIXED_KEYS[event.key.toLowerCase()];
  if (typeof event.key === "string" && event.key.length === 1) {
    return FIXED_KEYS[event.key.toLowerCase()] ?? null;
  }
  return null;
}

function imageKeyPlan(event, page) {
  switch (event.key) {
    case "ArrowLeft":
    case "ArrowUp":
      return { kind: "image-step", step: -1, prevent: true };
    case "ArrowRight":
    case "ArrowDown":
      return { kind: "image-step", step: 1, prevent: true };
    case "+":
    case "=":
    case "Add":
      return { kind: "image-zoom", factor: 1.25, prevent: true };
    case "-":
    case "_":
    case "Subtract":
      return { kind: "image-zoom", factor: 1 / 1.25, prevent: true };
    case "0":
      return { kind: "image-zoom-reset", prevent: true };
    case "Delete":
      return page.selectionActive ? { kind: "confirm-delete", prevent: true } : { kind: "none" };
    default:
      return event.code === "Digit0" ? { kind: "image-zoom-reset", prevent: true } : { kind: "none" };
  }
}

// The dialogs that hold the keys while open, first taker first.
const KEY_DIALOGS = ["settings", "upscale-done", "upscale", "transcript"];

// What a key press does, as a plan. event: {key, code, ctrlKey, altKey,
// metaKey, atInput}; page: the facts of the page at that moment:
// {sentenceCapture, capturing (the action whose key is captured, or null),
// menuOpen, openDialogs (names of KEY_DIALOGS that are open), sentenceDialog
// (a sentence panel, guide or study card takes Escape), stageTool (a tool
// covers the stage), selectionActive, textStage, image, media,
// transcriptLines, sentenceMatch, inShell, shortcuts}.
export function keydownPlan(event, page) {
  if (page.sentenceCapture) return { kind: "sentence-capture" };

  if (page.capturing !== null) {
    if (event.atInput) return { kind: "end-capture" };
    if (event.key === "Escape") return { kind: "end-capture", prevent: true };
    if (event.ctrlKey || event.altKey || event.metaKey) return { kind: "capture-modifier", prevent: true };
    if (event.key === "Backspace" || event.key === "Delete") {
      return { kind: "assign", action: page.capturing, key: null, prevent: true };
    }
    const name = shortcutKeyName(event.key);
    if (name === null) return { kind: "none", prevent: true };
    return { kind: "assign", action: page.capturing, key: name, prevent: true };
  }

  if (page.menuOpen) {
    return event.key === "Escape" ? { kind: "close-menu", prevent: true } : { kind: "none" };
  }
  if (event.ctrlKey || event.altKey || event.metaKey || event.atInput) return { kind: "none" };
  const dialog = KEY_DIALOGS.find((name) => page.openDialogs.includes(name));
  if (dialog !== undefined) {
    // An open dialog takes every key; only Escape does something.
    return event.key === "Escape" ? { kind: "dialog-escape", dialog, prevent: true } : { kind: "none" };
  }
  if (page.sentenceDialog && event.key === "Escape") return { kind: "sentence-dialog", prevent: true };
  if (page.stageTool) return { kind: "stage-tool" };
  if (event.key === "Escape" && page.selectionActive) return { kind: "clear-selection" };
  if (page.textStage) {
    return event.key === "Escape" ? { kind: "back-to-list" } : { kind: "none" };
  }
  if (page.image) return imageKeyPlan(event, page);

  if (page.media && page.transcriptLines && page.sentenceMatch) return { kind: "sentence-shortcut" };
  if (page.media) {
    const action = actionForKey(page.shortcuts, shortcutKeyName(event.key));
    if (action !== null) return { kind: "shortcut", action, prevent: true };
  }
  if (page.inShell && event.key === "Delete" && page.selectionActive) return { kind: "confirm-delete" };

  const fixed = fixedKeyAction(event);
  return fixed === null ? { kind: "none" } : { kind: "fixed", action: fixed, prevent: true };
}
