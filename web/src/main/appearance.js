// The appearance of a player window: stored once for all windows, shown on
// the page and the window, and broadcast to the other windows on a change.
import { emit, inDesktopShell } from "../shell/core.js";
import {
  APPEARANCE_CHANGED_EVENT,
  APPEARANCE_KEY,
  glassSupportedBy,
  isWindowsUserAgent,
  readStoredAppearance,
} from "../window-appearance/appearance-settings.js";
import { setPageAppearance, syncWindowAppearance } from "../window-appearance/window-sync.js";
import { requireElement, requireElements } from "./dom.js";

let themeRadios = [];
let glassBox = null;
let glassOption = null;

export function initAppearance() {
  themeRadios = requireElements('input[name="app-theme"]');
  glassBox = requireElement("#app-glass");
  glassOption = requireElement("#app-glass-option");
}

export function readAppearance() {
  return readStoredAppearance();
}

// Glass needs the shell and a system with backdrop effects.
export function isGlassSupported() {
  return inDesktopShell() && glassSupportedBy(navigator.userAgent);
}

export function applyAppearance(settings) {
  const supported = isGlassSupported();
  const effectiveGlass = settings.glass === true && supported;
  setPageAppearance(settings.theme, effectiveGlass);

  for (const radio of themeRadios) radio.checked = radio.value === settings.theme;
  // The dialog shows the wish, not what the system allows.
  glassBox.checked = settings.glass === true;
  glassOption.hidden = !supported;

  if (inDesktopShell()) {
    syncWindowAppearance(settings.theme, effectiveGlass, isWindowsUserAgent(navigator.userAgent));
  }
}

// patch: {theme?, glass?}, merged over the stored record.
export function changeAppearance(patch) {
  const current = readAppearance();
  const record = {
    theme: patch.theme ?? current.theme,
    glass: patch.glass ?? current.glass,
  };
  try {
    localStorage.setItem(APPEARANCE_KEY, JSON.stringify(record));
  } catch {
    // The change still shows in this page.
  }
  applyAppearance(record);
  if (inDesktopShell()) emit(APPEARANCE_CHANGED_EVENT, record).catch(() => {});
}
