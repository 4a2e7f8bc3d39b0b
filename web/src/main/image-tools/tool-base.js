// What every image tool shares: the refusal while another tool is open or
// no picture is loaded, the busy save button and the common keys.
import { translateText } from "../../i18n/index.js";
import { setStatus } from "../status-line.js";
import { loadedStageImage } from "./canvas-io.js";
import { anyStageToolOpen } from "./tool-registry.js";

// The loaded stage picture for a tool start, or null (with the tool's "no
// image" status when another tool is not the reason).
export function pictureForTool(noImageText) {
  if (anyStageToolOpen()) return null;
  const image = loadedStageImage();
  if (!image) setStatus(translateText(noImageText), true);
  return image;
}

// A setter of a button's label: a text replaces it, null restores the label
// the page gave it (already in the page language).
export function buttonLabel(button) {
  const original = button.textContent;
  return (text) => {
    button.textContent = text ?? original;
  };
}

// Escape closes unless busy; Enter saves when the save button is enabled.
export function commonToolKey(event, { busy, close, saveButton, save }) {
  if (event.key === "Escape") {
    event.preventDefault();
    if (!busy()) close();
    return true;
  }
  if (event.key === "Enter") {
    event.preventDefault();
    if (!saveButton.disabled) save();
    return true;
  }
  return false;
}
