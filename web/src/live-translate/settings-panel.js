// The settings panel: input mode, translation style, easy Japanese and
// glossary, the browser extension's connection key and folder, and the
// notices of the caption bridge.
import { translateText } from "../i18n/index.js";
import { inDesktopShell, invoke } from "../shell/core.js";
import { errorText } from "../main/error-text.js";
import { ui } from "./elements.js";
import { saveSettings, state } from "./page-state.js";
import { setStatusText } from "./session-controls.js";

const BRIDGE_STYLES = ["is-error", "is-connected"];

function showBridgeStatus(text, style = null) {
  ui.bridgeStatus.textContent = text;
  ui.bridgeStatus.classList.remove(...BRIDGE_STYLES);
  if (style) ui.bridgeStatus.classList.add(style);
}

export function applySettingsPanel() {
  for (const radio of ui.modeRadios()) radio.checked = radio.value === state.settings.mode;
  ui.form.value = state.settings.form;
  ui.easy.checked = state.settings.easy === true;
  ui.glossary.value = typeof state.settings.glossary === "string" ? state.settings.glossary : "";
}

async function askBridgeInfo() {
  if (!inDesktopShell()) return null;
  try {
    state.bridgeInfo = await invoke("live_translate_bridge_info", {});
  } catch (error) {
    showBridgeStatus(errorText(error, ""), "is-error");
    return null;
  }
  ui.openExtension.disabled = !state.bridgeInfo?.extensionDir;
  return state.bridgeInfo;
}

function togglePanel() {
  const opening = ui.settings.hidden;
  ui.settings.hidden = !opening;
  ui.settingsButton.setAttribute("aria-pressed", String(opening));
  if (opening) askBridgeInfo();
}

async function copyKey() {
  const info = state.bridgeInfo ?? (await askBridgeInfo());
  if (!info) return;
  try {
    await navigator.clipboard.writeText(info.token);
    showBridgeStatus(translateText("接続キーをコピーしました。拡張機能の設定に貼り付けてください。"));
  } catch {
    showBridgeStatus(translateText("コピーできませんでした"), "is-error");
  }
}

async function openExtensionFolder() {
  try {
    await invoke("live_translate_open_extension_dir", {});
  } catch (error) {
    showBridgeStatus(errorText(error, ""), "is-error");
  }
}

// A notice {kind, message} of the caption bridge, with its arrival time.
export function showBridgeNotice(notice) {
  const kind = String(notice?.kind ?? "");
  const message = String(notice?.message ?? "");
  const time = new Date().toLocaleTimeString();
  showBridgeStatus(`${message}（${time}）`, kind === "error" ? "is-error" : "is-connected");
  if (kind === "caption" && state.phase === "listening") setStatusText(message);
}

function changeSetting(name, value) {
  state.settings[name] = value;
  saveSettings();
  applySettingsPanel();
}

export function wireSettingsPanel() {
  ui.settingsButton.addEventListener("click", togglePanel);
  for (const radio of ui.modeRadios()) {
    radio.addEventListener("change", () => {
      if (radio.checked) changeSetting("mode", radio.value);
    });
  }
  ui.form.addEventListener("change", () => changeSetting("form", ui.form.value));
  ui.easy.addEventListener("change", () => changeSetting("easy", ui.easy.checked));
  ui.glossary.addEventListener("input", () => {
    state.settings.glossary = ui.glossary.value;
    saveSettings();
  });
  ui.copyKey.addEventListener("click", copyKey);
  ui.openExtension.addEventListener("click", openExtensionFolder);
}
