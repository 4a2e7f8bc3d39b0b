// The session's status on the page, the listen/stop toggle and the engine
// line in the footer.
import { translateText } from "../i18n/index.js";
import { inDesktopShell, invoke } from "../shell/core.js";
import { open } from "../shell/dialog.js";
import { ensure_engine_ready, translate_options_from_settings } from "../engine-setup/index.js";
import { errorText } from "../main/error-text.js";
import { ui } from "./elements.js";
import { saveSettings, state } from "./page-state.js";
import { isLivePhase, statusView } from "./status-rules.js";

export function setStatus(phase, message) {
  const view = statusView(phase);
  state.phase = phase;
  ui.statusDot.className = `lt-status-dot ${view.dotClass}`;
  ui.statusText.textContent = message;
  ui.statusText.title = message;
  // An error takes a row of its own, so its whole text is seen.
  ui.statusText.classList.toggle("is-error", phase === "error");
  ui.toggle.textContent = translateText(view.toggleKey);
  ui.toggle.classList.toggle("is-live", view.live);
  ui.toggle.disabled = false;
  ui.settingsNote.hidden = !view.showSettingsNote;
  if (view.errorInFooter) showEngineError(message);
}

// A short result in the status text; the phase stays.
export function setStatusText(text) {
  ui.statusText.textContent = text;
  ui.statusText.title = text;
}

function showEngineError(message) {
  ui.engine.textContent = message;
  ui.engine.title = message;
  ui.engine.classList.add("is-error");
}

export async function refreshEngineInfo() {
  if (!inDesktopShell()) return;
  let info;
  try {
    info = await invoke("live_translate_info", { root: state.settings.root });
  } catch (error) {
    showEngineError(errorText(error, ""));
    return;
  }
  if (info.root) {
    ui.engine.textContent = translateText("エンジン: {0}", info.root);
    ui.engine.title = info.root;
    ui.engine.classList.remove("is-error");
    ui.pickFolder.hidden = true;
  } else {
    showEngineError(info.message ?? "");
    ui.pickFolder.hidden = false;
  }
  if (info.running && state.phase === "stopped") setStatus("listening", translateText("聞いています"));
}

async function start() {
  const ready = await ensure_engine_ready(state.settings.root, (message) => setStatus("error", message));
  if (!ready) return;
  ui.toggle.disabled = true;
  setStatus("starting", translateText("翻訳エンジンを準備しています…"));
  try {
    await invoke("live_translate_start", {
      root: state.settings.root,
      options: { mode: state.settings.mode, translate: translate_options_from_settings(state.settings) },
    });
  } catch (error) {
    setStatus("error", errorText(error, ""));
    ui.pickFolder.hidden = false;
  }
}

async function stop() {
  ui.toggle.disabled = true;
  try {
    await invoke("live_translate_stop", {});
  } catch (error) {
    setStatus("error", errorText(error, ""));
  }
}

export function toggleSession() {
  if (isLivePhase(state.phase)) return stop();
  return start();
}

// The shell's folder dialog; the folder that comes back becomes the engine
// root as it is. A dialog that fails counts as cancelled.
async function pickEngineFolder() {
  const path = await open({ title: translateText("「Quenlit」のフォルダを選んでください"), directory: true }).catch(() => null);
  if (typeof path !== "string" || path === "") return;
  state.settings.root = path;
  saveSettings();
  await refreshEngineInfo();
}

export function wireSessionControls() {
  ui.toggle.addEventListener("click", () => toggleSession());
  ui.pickFolder.addEventListener("click", () => pickEngineFolder());
}
