// The live translation window's script: the session toggle and status, the
// log of live lines with its history, copy and export, the settings panel
// and the window's own title bar.
import { translatePage, translateText, usePageTexts } from "../i18n/index.js";
import { inDesktopShell, invoke, listen } from "../shell/core.js";
import { applyPageAppearance } from "../window-appearance/index.js";
import { errorText } from "../main/error-text.js";
import { wireCopyExport } from "./copy-export.js";
import { ui } from "./elements.js";
import { applyLogSettings, mergeSegment, showStoredHistory, wireLogView } from "./log-view.js";
import { wireMenu } from "./menu.js";
import { historySaver, onHistoryQuotaFull, readStoredHistory } from "./page-state.js";
import { refreshEngineInfo, setStatus, setStatusText, toggleSession, wireSessionControls } from "./session-controls.js";
import { applySettingsPanel, showBridgeNotice, wireSettingsPanel } from "./settings-panel.js";
import { isToggleShortcut } from "./status-rules.js";
import { liveTranslateTexts } from "./texts.js";
import { refreshMaximized, wireWindowFrame } from "./window-frame.js";

const STATUS_EVENT = "live-translate://status";
const SEGMENT_EVENT = "live-translate://segment";
const BRIDGE_EVENT = "live-translate://bridge";

usePageTexts(liveTranslateTexts);

function wireShortcut() {
  document.addEventListener("keydown", (event) => {
    if (!isToggleShortcut(event)) return;
    event.preventDefault();
    toggleSession();
  });
}

async function openSubtitleWindow() {
  if (!inDesktopShell()) return;
  try {
    await invoke("open_live_subtitle_window", {});
  } catch (error) {
    setStatusText(errorText(error, ""));
  }
}

function listenToSession() {
  if (!inDesktopShell()) return;
  listen(STATUS_EVENT, ({ payload }) => {
    const phase = String(payload?.phase ?? "");
    setStatus(phase, String(payload?.message ?? ""));
    if (phase === "listening") refreshEngineInfo();
  }).catch(() => {});
  listen(SEGMENT_EVENT, ({ payload }) => mergeSegment(payload)).catch(() => {});
  listen(BRIDGE_EVENT, ({ payload }) => showBridgeNotice(payload)).catch(() => {});
}

function start() {
  refreshMaximized();
  applyPageAppearance();
  translatePage();
  document.title = translateText("ライブ配信同時翻訳");
  wireWindowFrame();
  wireMenu();
  wireSessionControls();
  wireLogView();
  wireCopyExport();
  wireSettingsPanel();
  wireShortcut();
  ui.subtitle.addEventListener("click", openSubtitleWindow);
  onHistoryQuotaFull(() => setStatusText(translateText("履歴を保存できません（保存領域がいっぱいです）")));
  window.addEventListener("pagehide", () => historySaver.flush());
  applyLogSettings();
  applySettingsPanel();
  setStatus("stopped", translateText("準備できています"));
  showStoredHistory(readStoredHistory());
  listenToSession();
  refreshEngineInfo();
}

start();
