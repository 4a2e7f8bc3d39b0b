// The first-use guides of the repeating and dictation modes: small dialogs
// under their mode buttons, dismissed for good by "わかった", a press
// outside or Escape; the "?" button opens and closes them without that.
import { requireElement } from "../dom.js";

const GUIDES = {
  repeating: { guide: "#repeating-guide", help: "#repeating-help-button", mode: "#sentence-pause", key: "videoplayer.repeatingGuideSeen.v1" },
  dictation: { guide: "#dictation-guide", help: "#dictation-help-button", mode: "#sentence-hide-en", key: "videoplayer.dictationGuideSeen.v1" },
};

const elements = {};
const GUIDE_MARGIN = 8;

function seen(name) {
  try {
    return localStorage.getItem(GUIDES[name].key) === "on";
  } catch {
    return false;
  }
}

const isOpen = (name) => elements[name] && !elements[name].guide.hidden;

export function openGuide(name, onlyFirstTime = false) {
  const parts = elements[name];
  if (!parts || (onlyFirstTime && seen(name))) return;
  parts.guide.hidden = false;
  const toolsBox = parts.guide.offsetParent?.getBoundingClientRect();
  const modeBox = parts.mode.getBoundingClientRect();
  // Under its mode button, moved left where it would pass the window's edge
  // (the narrow study panel beside a video).
  const width = parts.guide.getBoundingClientRect().width;
  const left = Math.max(GUIDE_MARGIN, Math.min(modeBox.left, window.innerWidth - width - GUIDE_MARGIN));
  parts.guide.style.left = `${left - (toolsBox?.left ?? 0)}px`;
  parts.help.setAttribute("aria-expanded", "true");
  parts.guide.querySelector(".sentence-guide-ok")?.focus();
}

export function closeGuide(name) {
  const parts = elements[name];
  if (!parts) return;
  parts.guide.hidden = true;
  parts.help.setAttribute("aria-expanded", "false");
}

function dismissGuide(name) {
  try {
    localStorage.setItem(GUIDES[name].key, "on");
  } catch {
    // Storage refused: the guide comes back next time.
  }
  closeGuide(name);
}

export const guideOpen = () => Object.keys(GUIDES).some(isOpen);

// Escape while a guide is open dismisses it; true when it did.
export function dismissOpenGuides() {
  const open = Object.keys(GUIDES).filter(isOpen);
  for (const name of open) dismissGuide(name);
  return open.length > 0;
}

export function initGuides() {
  for (const [name, selectors] of Object.entries(GUIDES)) {
    const parts = {
      guide: requireElement(selectors.guide),
      help: requireElement(selectors.help),
      mode: requireElement(selectors.mode),
    };
    elements[name] = parts;
    parts.help.addEventListener("click", () => (isOpen(name) ? closeGuide(name) : openGuide(name)));
    requireElement(".sentence-guide-ok", parts.guide).addEventListener("click", () => dismissGuide(name));
  }
  document.addEventListener("pointerdown", (event) => {
    for (const [name, parts] of Object.entries(elements)) {
      if (!isOpen(name)) continue;
      const target = event.target;
      if (parts.guide.contains(target) || parts.help.contains(target) || parts.mode.contains(target)) continue;
      dismissGuide(name);
    }
  });
}
