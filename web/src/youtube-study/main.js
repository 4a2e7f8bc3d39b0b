// The YouTube study panel: the captions of the video in the player beside it,
// with translations, word look-ups, shortcut keys and study time. It learns
// what the player does from its events and drives it with control commands.
import { inDesktopShell, listen, translatePage, translateText, usePageTexts } from "../i18n/index.js";
import { getCurrentWindow } from "../shell/window.js";
import { INPUT_IDLE_LIMIT_MS } from "../study-time/index.js";
import { applyPageAppearance } from "../window-appearance/index.js";
import { drawList, initCaptionList, refreshActiveRow, refreshFollowButton, setFollow } from "./caption-list.js";
import { actionForKey, cachedTranslations, captionLanguage } from "./panel-rules.js";
import { control, initPanelState, markInteraction, panel, readTranslationCache, setMessage } from "./panel-state.js";
import { initShortcuts, runShortcut, sendShortcutKeys, shortcutsDialogOpen } from "./shortcuts.js";
import { refreshGoalBadge, startStudyTick } from "./study-tick.js";
import { panelPageTexts } from "./texts.js";
import { currentCacheKey, initTranslationRun, refreshTranslateButton } from "./translation-run.js";
import { closeWordPopup, initWordPopup } from "./word-popup.js";

usePageTexts(panelPageTexts);
translatePage();

const STUDY_EVENT = "youtube-study://event";
const appTitle = document.querySelector("#ys-app-title");
const urlInput = document.querySelector("#ys-url");

function showTitle() {
  const text = panel.videoId && panel.title ? panel.title : translateText("YouTubeで学習");
  appTitle.textContent = text;
  appTitle.title = text;
}

function resetForVideo(videoId) {
  panel.videoId = videoId;
  panel.cues = [];
  panel.rawLang = "";
  panel.lang = "en";
  panel.slots = null;
  panel.translating = false;
  panel.repeatingRow = null;
  panel.activeRow = null;
  closeWordPopup();
  drawList();
  setFollow(true);
  refreshTranslateButton();
}

function onVideo(payload) {
  const videoId = typeof payload.videoId === "string" ? payload.videoId : "";
  if (videoId !== panel.videoId) {
    resetForVideo(videoId);
    setMessage(videoId ? translateText("字幕を読み込んでいます…") : "");
  }
  sendShortcutKeys();
  panel.title = typeof payload.title === "string" ? payload.title : "";
  showTitle();
}

function cueOf(item) {
  const start = Number(item?.start);
  const end = Number(item?.end);
  return {
    start: Number.isFinite(start) ? start : 0,
    end: Number.isFinite(end) ? end : 0,
    text: typeof item?.text === "string" ? item.text : "",
  };
}

function onCues(payload) {
  const videoId = typeof payload.videoId === "string" ? payload.videoId : "";
  if (videoId !== panel.videoId) resetForVideo(videoId);
  panel.cues = Array.isArray(payload.cues) ? payload.cues.map(cueOf) : [];
  panel.rawLang = typeof payload.lang === "string" ? payload.lang : "";
  panel.lang = captionLanguage(panel.rawLang);
  panel.slots = cachedTranslations(readTranslationCache(), currentCacheKey(), panel.cues.length);
  panel.translating = false;
  setMessage("");
  drawList();
  setFollow(true);
  refreshTranslateButton();
}

function onTime(payload) {
  const now = Date.now();
  const playing = payload.paused !== true && payload.ad !== true;
  const wasPlaying = panel.report?.playing === true;
  panel.report = { at: now, playing };
  if (wasPlaying && payload.paused === true && payload.ad !== true && now - panel.lastInteractionAt < INPUT_IDLE_LIMIT_MS) {
    panel.pausedAt = now;
  }
  const time = Number(payload.time);
  if (payload.videoId === panel.videoId && Number.isFinite(time)) {
    panel.time = time;
    refreshActiveRow();
  }
}

function onStudyEvent({ payload }) {
  if (!payload || typeof payload !== "object") return;
  switch (payload.type) {
    case "video":
      onVideo(payload);
      break;
    case "cues":
      onCues(payload);
      break;
    case "nocaptions":
      if (payload.videoId === panel.videoId && panel.cues.length === 0) setMessage(translateText("この動画には字幕がありません。"));
      break;
    case "time":
      onTime(payload);
      break;
    case "input":
      markInteraction();
      break;
    case "shortcut": {
      markInteraction();
      const action = actionForKey(panel.shortcuts, payload.key);
      if (action && !shortcutsDialogOpen()) runShortcut(action);
      break;
    }
    default:
      break;
  }
}

function wireOpenForm() {
  document.querySelector("#ys-open-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const text = urlInput.value.trim();
    if (!text) return;
    control({ type: "navigate", url: text });
    urlInput.select();
  });
}

async function refreshMaximizeButton(button) {
  let maximized = false;
  try {
    maximized = await getCurrentWindow().isMaximized();
  } catch {
    return;
  }
  const label = translateText(maximized ? "元のサイズに戻す" : "最大化");
  button.setAttribute("aria-label", label);
  button.title = label;
}

function wireWindowButtons() {
  if (!inDesktopShell()) return;
  const appWindow = getCurrentWindow();
  const maximize = document.querySelector("#ys-window-maximize");
  document.querySelector("#ys-window-minimize").addEventListener("click", () => appWindow.minimize().catch(() => {}));
  document.querySelector("#ys-window-close").addEventListener("click", () => appWindow.close().catch(() => {}));
  maximize.addEventListener("click", async () => {
    await appWindow.toggleMaximize().catch(() => {});
    refreshMaximizeButton(maximize);
  });
  appWindow.onResized(() => refreshMaximizeButton(maximize)).catch(() => {});
  refreshMaximizeButton(maximize);
}

applyPageAppearance(true);
initPanelState();
initCaptionList();
initWordPopup();
initTranslationRun();
initShortcuts();
wireOpenForm();
wireWindowButtons();
showTitle();
drawList();
refreshFollowButton();
refreshTranslateButton();
startStudyTick();
refreshGoalBadge();
if (inDesktopShell()) {
  listen(STUDY_EVENT, onStudyEvent).catch(() => {});
  sendShortcutKeys();
}
