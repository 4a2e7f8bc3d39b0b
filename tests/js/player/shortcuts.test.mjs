import assert from "node:assert/strict";
import { test } from "node:test";
import {
  ASSIGNABLE_ACTIONS,
  actionForKey,
  keydownPlan,
  parseShortcuts,
  shortcutKeyLabel,
  shortcutKeyName,
  withShortcut,
  withoutKey,
} from "../../../web/src/main/player/shortcut-rules.js";

test("key names: one character lowered, modifiers and dead keys nameless, others as they are", () => {
  const cases = [
    ["A", "a"],
    ["a", "a"],
    [" ", " "],
    ["ArrowLeft", "ArrowLeft"],
    ["F2", "F2"],
    ["PageDown", "PageDown"],
    ["Tab", "Tab"],
    ["Shift", null],
    ["Dead", null],
    ["Process", null],
    ["Unidentified", null],
    ["Meta", null],
    ["", null],
  ];
  for (const [key, name] of cases) assert.equal(shortcutKeyName(key), name, `key ${JSON.stringify(key)}`);
});

test("key labels: Space, arrows, upper-case letters and long names", () => {
  const cases = [
    [" ", "Space"],
    ["ArrowLeft", "←"],
    ["ArrowRight", "→"],
    ["ArrowUp", "↑"],
    ["ArrowDown", "↓"],
    ["a", "A"],
    ["/", "/"],
    ["Enter", "Enter"],
  ];
  for (const [name, label] of cases) assert.equal(shortcutKeyLabel(name), label);
});

test("35 actions can get a key; the toolbar-only ones cannot", () => {
  assert.equal(ASSIGNABLE_ACTIONS.length, 35);
  for (const id of ["open", "open-new", "image-search", "upscale"]) assert.ok(!ASSIGNABLE_ACTIONS.includes(id));
});

test("the store keeps assignable actions with a key; a key belongs to one action", () => {
  assert.deepEqual(parseShortcuts('{"play": "b", "open": "o", "marker": "", "loop-ab": 3}'), { play: "b" });
  assert.deepEqual(parseShortcuts("[1]"), {});
  assert.deepEqual(parseShortcuts("nope"), {});
  assert.deepEqual(parseShortcuts(null), {});

  let shortcuts = withShortcut({}, "play", "b");
  shortcuts = withShortcut(shortcuts, "marker", "b");
  assert.deepEqual(shortcuts, { marker: "b" }, "the key moved from play to marker");
  shortcuts = withShortcut(shortcuts, "marker", "m");
  assert.deepEqual(shortcuts, { marker: "m" });
  assert.deepEqual(withShortcut(shortcuts, "marker", null), {});

  assert.deepEqual(withoutKey({ play: "r", marker: "m" }, "r"), { shortcuts: { marker: "m" }, changed: true });
  assert.deepEqual(withoutKey({ marker: "m" }, "r"), { shortcuts: { marker: "m" }, changed: false });
});

test("lookup follows the order of the action list", () => {
  assert.equal(actionForKey({ marker: "x", play: "y" }, "x"), "marker");
  assert.equal(actionForKey({}, "x"), null);
});

const page = (overrides = {}) => ({
  sentenceCapture: false,
  capturing: null,
  menuOpen: false,
  openDialogs: [],
  sentenceDialog: false,
  selectionActive: false,
  textStage: false,
  image: false,
  media: false,
  transcriptLines: false,
  sentenceMatch: false,
  inShell: true,
  shortcuts: {},
  ...overrides,
});

const press = (key, extra = {}) => ({
  key,
  code: key === " " ? "Space" : `Key${key.toUpperCase()}`,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  atInput: false,
  ...extra,
});

test("key presses are served in order of precedence", () => {
  const playOnB = { play: "b" };
  const cases = [
    ["nothing assigned: fixed keys only", press("b"), page({ media: true }), { kind: "fixed", action: "marker", prevent: true }],
    ["b assigned to play while a file is open", press("b"), page({ media: true, shortcuts: playOnB }), { kind: "shortcut", action: "play", prevent: true }],
    ["b assigned to play with nothing open reaches the fixed key", press("b"), page({ shortcuts: playOnB }), { kind: "fixed", action: "marker", prevent: true }],
    ["ArrowLeft assigned to back-5", press("ArrowLeft", { code: "ArrowLeft" }), page({ media: true, shortcuts: { "back-5": "ArrowLeft" } }), { kind: "shortcut", action: "back-5", prevent: true }],
    ["fixed ArrowRight", press("ArrowRight", { code: "ArrowRight" }), page({ media: true }), { kind: "fixed", action: "forward-10", prevent: true }],
    ["space is told by its code", press(" "), page(), { kind: "fixed", action: "play", prevent: true }],
    ["upper-case F", press("F", { code: "KeyF" }), page(), { kind: "fixed", action: "fullscreen", prevent: true }],
    ["Ctrl+B never triggers", press("b", { ctrlKey: true }), page({ media: true }), { kind: "none" }],
    ["Alt+L never triggers", press("l", { altKey: true }), page({ media: true, shortcuts: { "loop-all": "l" } }), { kind: "none" }],
    ["typing in a field", press("b", { atInput: true }), page({ media: true, shortcuts: playOnB }), { kind: "none" }],
    ["space on a focused slider", press(" ", { atInput: true }), page({ media: true }), { kind: "none" }],
    ["menu open: space does nothing", press(" "), page({ menuOpen: true, media: true }), { kind: "none" }],
    ["menu open: Escape closes it", press("Escape"), page({ menuOpen: true }), { kind: "close-menu", prevent: true }],
    ["Escape clears a selection", press("Escape"), page({ selectionActive: true }), { kind: "clear-selection" }],
    ["Escape in the text stage", press("Escape"), page({ textStage: true }), { kind: "back-to-list" }],
    ["other keys in the text stage", press("b"), page({ textStage: true }), { kind: "none" }],
    ["image: ArrowUp steps back", press("ArrowUp"), page({ image: true }), { kind: "image-step", step: -1, prevent: true }],
    ["image: ArrowDown steps on", press("ArrowDown"), page({ image: true }), { kind: "image-step", step: 1, prevent: true }],
    ["image: = zooms in", press("="), page({ image: true }), { kind: "image-zoom", factor: 1.25, prevent: true }],
    ["image: _ zooms out", press("_"), page({ image: true }), { kind: "image-zoom", factor: 0.8, prevent: true }],
    ["image: 0 resets", press("0"), page({ image: true }), { kind: "image-zoom-reset", prevent: true }],
    ["image: space does nothing", press(" "), page({ image: true, shortcuts: { play: " " } }), { kind: "none" }],
    ["image: Delete without a selection", press("Delete"), page({ image: true }), { kind: "none" }],
    ["image: Delete with a selection", press("Delete"), page({ image: true, selectionActive: true }), { kind: "confirm-delete", prevent: true }],
    ["a sentence shortcut comes before the user's own", press("r"), page({ media: true, transcriptLines: true, sentenceMatch: true, shortcuts: { play: "r" } }), { kind: "sentence-shortcut" }],
    ["Escape closes an open sentence panel or card", press("Escape"), page({ media: true, sentenceDialog: true }), { kind: "sentence-dialog", prevent: true }],
    ["other keys pass an open sentence card", press("r"), page({ media: true, sentenceDialog: true, transcriptLines: true, sentenceMatch: true }), { kind: "sentence-shortcut" }],
    ["the settings dialog takes Escape before a sentence card", press("Escape"), page({ openDialogs: ["settings"], sentenceDialog: true }), { kind: "dialog-escape", dialog: "settings", prevent: true }],
    ["sentence keys need transcript lines", press("r"), page({ media: true, sentenceMatch: true, shortcuts: { play: "r" } }), { kind: "shortcut", action: "play", prevent: true }],
    ["Delete with a browser selection in the shell", press("Delete"), page({ selectionActive: true }), { kind: "confirm-delete" }],
    ["an unhandled key", press("q"), page({ media: true }), { kind: "none" }],
    ["Escape is no fixed key", press("Escape"), page({ media: true }), { kind: "none" }],
    ["Escape given to an action of the user's own", press("Escape"), page({ media: true, shortcuts: { play: "Escape" } }), { kind: "shortcut", action: "play", prevent: true }],
  ];
  for (const [name, event, state, plan] of cases) assert.deepEqual(keydownPlan(event, state), plan, name);
});

test("an open dialog holds every key; Escape goes to the first one open", () => {
  const playOnB = { play: "b" };
  const underneath = { media: true, transcriptLines: true, sentenceMatch: true, shortcuts: playOnB };
  const cases = [
    ["settings: a fixed key", press("m"), ["settings"], { kind: "none" }],
    ["settings: Escape", press("Escape"), ["settings"], { kind: "dialog-escape", dialog: "settings", prevent: true }],
    ["upscale notice: the space bar", press(" "), ["upscale-done"], { kind: "none" }],
    ["upscale notice: Escape", press("Escape"), ["upscale-done"], { kind: "dialog-escape", dialog: "upscale-done", prevent: true }],
    ["upscale dialog: an arrow", press("ArrowLeft", { code: "ArrowLeft" }), ["upscale"], { kind: "none" }],
    ["upscale dialog: Escape", press("Escape"), ["upscale"], { kind: "dialog-escape", dialog: "upscale", prevent: true }],
    ["transcription: a custom shortcut", press("b"), ["transcript"], { kind: "none" }],
    ["transcription: a sentence key", press("r"), ["transcript"], { kind: "none" }],
    ["transcription: T", press("t"), ["transcript"], { kind: "none" }],
    ["transcription: Escape", press("Escape"), ["transcript"], { kind: "dialog-escape", dialog: "transcript", prevent: true }],
    ["the notice before the upscale dialog", press("Escape"), ["upscale", "upscale-done"], { kind: "dialog-escape", dialog: "upscale-done", prevent: true }],
    ["settings before the transcription dialog", press("Escape"), ["transcript", "settings"], { kind: "dialog-escape", dialog: "settings", prevent: true }],
    ["typing in a dialog's field", press("Escape", { atInput: true }), ["transcript"], { kind: "none" }],
  ];
  for (const [name, event, openDialogs, plan] of cases) {
    assert.deepEqual(keydownPlan(event, page({ ...underneath, openDialogs })), plan, name);
  }
  assert.deepEqual(
    keydownPlan(press("Escape"), page({ openDialogs: ["transcript"], menuOpen: true })),
    { kind: "close-menu", prevent: true },
    "the playback menu takes Escape first",
  );
});

test("a running key capture takes the press before anything else", () => {
  const capturing = page({ capturing: "play", menuOpen: true, media: true, shortcuts: { marker: "a" } });
  const cases = [
    ["Shift+A assigns a", press("A", { shiftKey: true }), { kind: "assign", action: "play", key: "a", prevent: true }],
    ["space assigns a space", press(" "), { kind: "assign", action: "play", key: " ", prevent: true }],
    ["Backspace clears", press("Backspace"), { kind: "assign", action: "play", key: null, prevent: true }],
    ["Delete clears", press("Delete"), { kind: "assign", action: "play", key: null, prevent: true }],
    ["Escape ends it, the menu stays", press("Escape"), { kind: "end-capture", prevent: true }],
    ["Ctrl is refused", press("b", { ctrlKey: true }), { kind: "capture-modifier", prevent: true }],
    ["a lone Shift is ignored", press("Shift"), { kind: "none", prevent: true }],
    ["a press aimed at a field ends it", press("b", { atInput: true }), { kind: "end-capture" }],
  ];
  for (const [name, event, plan] of cases) assert.deepEqual(keydownPlan(event, capturing), plan, name);
  assert.deepEqual(keydownPlan(press("b"), page({ sentenceCapture: true, capturing: "play" })), { kind: "sentence-capture" });
});
