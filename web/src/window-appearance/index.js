// Theme and glass of the windows other than the player windows (the live
// translation and subtitle windows and the YouTube study panel): they follow
// the stored appearance and every change broadcast by a player window.
import { listen } from "../shell/core.js";
import {
  APPEARANCE_CHANGED_EVENT,
  APPEARANCE_KEY,
  glassSupportedBy,
  isWindowsUserAgent,
  readStoredAppearance,
} from "./appearance-settings.js";
import { setPageAppearance, syncWindowAppearance } from "./window-sync.js";

function fromPayload(payload) {
  return {
    theme: payload?.theme === "light" ? "light" : "dark",
    glass: payload?.glass === true,
  };
}

function applyFollowed({ theme, glass }, syncWindow) {
  const userAgent = navigator.userAgent;
  const effectiveGlass = glass === true && glassSupportedBy(userAgent);
  setPageAppearance(theme, effectiveGlass);
  if (syncWindow) {
    syncWindowAppearance(theme, effectiveGlass, effectiveGlass && isWindowsUserAgent(userAgent));
  }
}

// Applies the stored appearance now and again on every broadcast and every
// change of the stored record; with syncWindow the window follows as well.
// A broadcast and the storage event of one change apply it twice, harmlessly.
export function applyPageAppearance(syncWindow = true) {
  applyFollowed(readStoredAppearance(), syncWindow);
  listen(APPEARANCE_CHANGED_EVENT, ({ payload }) => applyFollowed(fromPayload(payload), syncWindow)).catch(
    () => {},
  );
  window.addEventListener("storage", (event) => {
    if (event.key === APPEARANCE_KEY) applyFollowed(readStoredAppearance(), syncWindow);
  });
}

export function followAppearance() {
  applyPageAppearance(true);
}
