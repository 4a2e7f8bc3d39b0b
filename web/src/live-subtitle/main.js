// The subtitle strip's script: the newest translation, the previous finished
// one and optionally the source, with its text size, and dragging the window
// from anywhere on the stage.
import { translatePage, translateText, usePageTexts } from "../i18n/index.js";
import { inDesktopShell, listen } from "../shell/core.js";
import { getCurrentWindow } from "../shell/window.js";
import { stepFontSize } from "../live-translate/font-size.js";
import { SubtitleLines } from "./lines.js";
import { SUBTITLE_FONT_LIMITS, loadSubtitleSettings, saveSubtitleSettings } from "./settings.js";
import { liveSubtitleTexts } from "./texts.js";

const SEGMENT_EVENT = "live-translate://segment";
const PREVIOUS_SCALE = 0.72;
const SOURCE_SCALE = 0.6;

usePageTexts(liveSubtitleTexts);

function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`missing element #${id}`);
  return element;
}

const ui = {
  stage: byId("ls-stage"),
  box: byId("ls-box"),
  previous: byId("ls-previous"),
  current: byId("ls-current"),
  source: byId("ls-source"),
  sourceToggle: byId("ls-source-toggle"),
  fontDown: byId("ls-font-down"),
  fontUp: byId("ls-font-up"),
  close: byId("ls-close"),
};

let settings = loadSubtitleSettings();
const lines = new SubtitleLines();

function applySettings() {
  const font = Number(settings.font);
  ui.box.style.setProperty("--ls-font", `${font}px`);
  ui.box.style.setProperty("--ls-previous-font", `${font * PREVIOUS_SCALE}px`);
  ui.box.style.setProperty("--ls-source-font", `${font * SOURCE_SCALE}px`);
  ui.box.classList.toggle("shows-source", settings.showSource === true);
  ui.sourceToggle.setAttribute("aria-pressed", String(settings.showSource === true));
  saveSubtitleSettings(settings);
}

function drawCurrent(line) {
  ui.current.textContent = line.failed ? translateText("訳せませんでした") : line.ja === "" ? "…" : line.ja;
  ui.current.classList.toggle("is-pending", !line.done);
  ui.current.classList.toggle("is-failed", line.failed);
  ui.source.textContent = line.en;
}

function onSegment(segment) {
  if (segment === null || typeof segment !== "object" || typeof segment.id !== "number") return;
  const drawn = lines.apply(segment);
  if (drawn.previous !== undefined) ui.previous.textContent = drawn.previous;
  if (drawn.current) drawCurrent(drawn.current);
}

function wireControls() {
  ui.sourceToggle.addEventListener("click", () => {
    settings = { ...settings, showSource: !(settings.showSource === true) };
    applySettings();
  });
  ui.fontDown.addEventListener("click", () => {
    settings = { ...settings, font: stepFontSize(Number(settings.font), -1, SUBTITLE_FONT_LIMITS) };
    applySettings();
  });
  ui.fontUp.addEventListener("click", () => {
    settings = { ...settings, font: stepFontSize(Number(settings.font), 1, SUBTITLE_FONT_LIMITS) };
    applySettings();
  });
  ui.close.addEventListener("click", () => getCurrentWindow().close().catch(() => {}));
  ui.stage.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element) || event.target.closest("button")) return;
    event.preventDefault();
    getCurrentWindow().startDragging().catch(() => {});
  });
}

function start() {
  translatePage();
  document.title = translateText("字幕ウィンドウ");
  ui.current.textContent = translateText("ここに訳が出ます");
  applySettings();
  wireControls();
  if (inDesktopShell()) listen(SEGMENT_EVENT, ({ payload }) => onSegment(payload)).catch(() => {});
}

start();
