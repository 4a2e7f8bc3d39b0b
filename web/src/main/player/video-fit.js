// Fitting the video into the stage, keeping its aspect, and the nudge that
// makes the web view repaint the video layer after a resize or move.
import { requireElement } from "../dom.js";
import { fittedVideoSize } from "./chrome-rules.js";

let video = null;
let stage = null;
let repaintFrame = null;
let afterRefit = () => {};

function keepUnscrolled() {
  window.scrollTo(0, 0);
  document.documentElement.scrollTop = 0;
  document.body.scrollTop = 0;
  if (window.visualViewport) document.documentElement.style.transform = "translateZ(0)";
}

export function fitVideo() {
  keepUnscrolled();
  const size = fittedVideoSize(stage.clientWidth, stage.clientHeight, video.videoWidth, video.videoHeight);
  if (!size) {
    video.style.removeProperty("width");
    video.style.removeProperty("height");
    return;
  }
  video.style.width = `${size.width}px`;
  video.style.height = `${size.height}px`;
}

export function refitVideo() {
  fitVideo();
  video.style.transform = video.style.transform === "translateZ(0px)" ? "translateZ(0.01px)" : "translateZ(0px)";
  if (repaintFrame !== null) cancelAnimationFrame(repaintFrame);
  repaintFrame = requestAnimationFrame(() => {
    repaintFrame = null;
    video.style.transform = "translateZ(0px)";
    afterRefit();
  });
}

// redrawMarks: run on the frame after a refit (the seek bar's marks).
export function initVideoFit(redrawMarks) {
  video = requireElement("#video");
  stage = requireElement("#stage");
  afterRefit = redrawMarks;
  new ResizeObserver(() => fitVideo()).observe(stage);
}
