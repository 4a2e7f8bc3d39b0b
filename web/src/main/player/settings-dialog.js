// The settings dialog: page language, colour scheme and glass, the startup
// window size, and the focused form that shows one webhook address. Every
// choice acts at once except the window size (Apply). The hidden-files
// radios belong to the file browser, which keeps them in step itself.
import { currentUiLanguage, readUiLanguage, setUiLanguage, translateText } from "../../i18n/index.js";
import { changeAppearance, isGlassSupported, readAppearance } from "../appearance.js";
import { requireElement, requireElements } from "../dom.js";
import { setStatus } from "../status-line.js";
import { fillIntegrationFields } from "../study/integrations-settings.js";
import { saveWindowPosition } from "../window-position.js";
import {
  applyWindowSize,
  customSizeLabel,
  readCurrentWindowSize,
  readWindowSize,
  storeWindowSize,
} from "../window-size.js";
import { toolbarEditing } from "./toolbar.js";

const TITLES = { discord: "Discord の連携", slack: "Slack の連携" };

let overlay = null;
let dialog = null;
let title = null;
let settingsButton = null;
let languageRadios = [];
let themeRadios = [];
let glassBox = null;
let glassOption = null;
let sizeRadios = [];
let customLabel = null;
let open = false;

export const settingsOpen = () => open;

function setTitle(focus) {
  const text = translateText(focus ? TITLES[focus] : "設定");
  title.textContent = text;
  dialog.setAttribute("aria-label", text);
}

function check(radios, value) {
  for (const radio of radios) radio.checked = radio.value === value;
}

async function writeCustomLabel() {
  const current = await readCurrentWindowSize();
  if (current) {
    customLabel.textContent = customSizeLabel(current.width, current.height);
    return;
  }
  const stored = readWindowSize();
  customLabel.textContent =
    stored.mode === "custom" ? customSizeLabel(stored.width, stored.height) : translateText("現在のウィンドウサイズ");
}

function fillControls() {
  check(languageRadios, readUiLanguage());
  const appearance = readAppearance();
  check(themeRadios, appearance.theme);
  glassBox.checked = appearance.glass === true;
  glassOption.hidden = !isGlassSupported();
  const size = readWindowSize();
  check(sizeRadios, size.mode === "custom" ? "custom" : size.id);
}

// focus: null for the whole dialog, "discord" or "slack" for one address.
export function openSettings(focus = null) {
  if (toolbarEditing() || open) return;
  dialog.classList.toggle("is-focused", focus !== null);
  if (focus) dialog.dataset.focus = focus;
  else delete dialog.dataset.focus;
  setTitle(focus);
  fillControls();
  fillIntegrationFields();
  writeCustomLabel();
  open = true;
  overlay.hidden = false;
  settingsButton.setAttribute("aria-pressed", "true");
}

export function closeSettings() {
  open = false;
  overlay.hidden = true;
  dialog.classList.remove("is-focused");
  delete dialog.dataset.focus;
  setTitle(null);
  settingsButton.setAttribute("aria-pressed", "false");
}

async function applySettings() {
  const choice = sizeRadios.find((radio) => radio.checked)?.value;
  if (choice === "custom") {
    const size = await readCurrentWindowSize();
    if (!size) {
      setStatus(translateText("現在のウィンドウサイズを取得できませんでした"));
      return;
    }
    storeWindowSize({ mode: "custom", width: size.width, height: size.height });
    customLabel.textContent = customSizeLabel(size.width, size.height);
    await saveWindowPosition();
    setStatus(translateText("起動時サイズを {0} × {1} に保存しました", size.width, size.height), true);
    closeSettings();
    return;
  }
  if (!choice) return;
  const setting = { mode: "preset", id: choice };
  storeWindowSize(setting);
  await applyWindowSize(setting, true, "keep");
  closeSettings();
}

function onChecked(radios, handler) {
  for (const radio of radios) {
    radio.addEventListener("change", () => {
      if (radio.checked) handler(radio.value);
    });
  }
}

export function initSettingsDialog() {
  overlay = requireElement("#settings-overlay");
  dialog = requireElement("#settings-dialog");
  title = requireElement("#settings-title");
  settingsButton = requireElement("#settings-button");
  languageRadios = requireElements('input[name="ui-language"]');
  themeRadios = requireElements('input[name="app-theme"]');
  glassBox = requireElement("#app-glass");
  glassOption = requireElement("#app-glass-option");
  sizeRadios = requireElements('input[name="window-size"]');
  customLabel = requireElement("#window-size-custom-label");

  settingsButton.addEventListener("click", () => openSettings(null));
  requireElement("#settings-close").addEventListener("click", closeSettings);
  requireElement("#settings-focus-close").addEventListener("click", closeSettings);
  requireElement("#settings-apply").addEventListener("click", applySettings);
  overlay.addEventListener("pointerdown", (event) => {
    if (event.target === overlay) closeSettings();
  });

  onChecked(languageRadios, (language) => {
    if (language === currentUiLanguage()) return;
    if (setUiLanguage(language)) location.reload();
  });
  onChecked(themeRadios, (theme) => {
    if (theme === "dark" || theme === "light") changeAppearance({ theme });
  });
  glassBox.addEventListener("change", () => changeAppearance({ glass: glassBox.checked }));
  onChecked(sizeRadios, (value) => {
    if (value === "custom") writeCustomLabel();
  });
}
