// Volume and mute of the media element; the volume is not stored.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { isMediaReady } from "../refresh-controls.js";
import { rangeProgress, unmuteVolume } from "./playback-rules.js";
import { playback } from "./playback-state.js";

let video = null;
let muteButton = null;
let volumeInput = null;

function refreshVolumeFill() {
  volumeInput.style.setProperty("--range-progress", rangeProgress(Number(volumeInput.value), 0, 100));
}

export function refreshVolumeDisplay() {
  const muted = video.muted || video.volume === 0;
  muteButton.classList.toggle("is-muted", muted);
  const label = translateText(muted ? "ミュート解除" : "ミュート");
  muteButton.setAttribute("aria-label", label);
  muteButton.title = label;
  volumeInput.value = String(Math.round((muted ? 0 : video.volume) * 100));
  refreshVolumeFill();
}

export function toggleMute() {
  if (!isMediaReady()) return;
  if (video.muted || video.volume === 0) {
    video.muted = false;
    video.volume = unmuteVolume(playback.lastVolume);
    volumeInput.value = String(Math.round(video.volume * 100));
  } else {
    if (video.volume > 0) playback.lastVolume = video.volume;
    video.muted = true;
  }
  refreshVolumeDisplay();
}

function onVolumeInput() {
  const volume = Number(volumeInput.value) / 100;
  video.volume = volume;
  video.muted = volume === 0;
  if (volume > 0) playback.lastVolume = volume;
  refreshVolumeDisplay();
}

// Enabled for a ready medium that is not an image.
export function refreshVolumeControls(usable) {
  muteButton.disabled = !usable;
  volumeInput.disabled = !usable;
}

export function initVolume() {
  video = requireElement("#video");
  muteButton = requireElement("#mute-button");
  volumeInput = requireElement("#volume");
  muteButton.addEventListener("click", toggleMute);
  volumeInput.addEventListener("input", onVolumeInput);
  video.addEventListener("volumechange", refreshVolumeDisplay);
  video.volume = 1;
  refreshVolumeDisplay();
}
