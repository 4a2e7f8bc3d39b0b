// Canvas helpers of the image tools: the stage's picture as a source, the
// taint test, encoding with a check of the encoder's real output type, and
// downloads outside the shell.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";
import { stagePictureWaiting } from "../stage-picture.js";

let stageImage = null;

export function initCanvasIo() {
  stageImage = requireElement("#image-view");
}

// The stage's picture when the open image is shown and has finished loading
// with a size; else null.
export function loadedStageImage() {
  if (!openState.open || !openState.image || stagePictureWaiting() || !stageImage.getAttribute("src")) return null;
  return stageImage.complete && stageImage.naturalWidth > 0 ? stageImage : null;
}

// The source for drawing: the stage's own element. It loads in anonymous
// CORS mode, so its pixels stay readable; a second element, or an explicit
// decode, would hold another full-size decoded copy of a large picture.
export async function decodeStageImage() {
  return loadedStageImage();
}

// False when reading the canvas throws (a tainted canvas).
export function canvasReadable(context) {
  try {
    context.getImageData(0, 0, 1, 1);
    return true;
  } catch {
    return false;
  }
}

// Whether the picture's pixels may be read, tried on a 1 × 1 drawing so that
// no large canvas is read back. null when no drawing context can be had.
export function pictureReadable(picture) {
  const test = canvasWithContext(1, 1);
  if (!test) return null;
  test.context.drawImage(picture, 0, 0, 1, 1);
  return canvasReadable(test.context);
}

export function canvasToBlob(canvas, type, quality) {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob ?? null), type, quality);
    } catch {
      resolve(null);
    }
  });
}

// The encoded canvas, or null when the encoder gave nothing or fell back to
// another format than the one asked for.
export async function encodeCanvas(canvas, type, quality) {
  if (canvas.width === 0 || canvas.height === 0) return null;
  const blob = await canvasToBlob(canvas, type, quality);
  return blob && blob.type === type ? blob : null;
}

export function releaseCanvas(canvas) {
  canvas.width = 0;
  canvas.height = 0;
}

// Offers the blob as a download; the object URL is revoked once it started.
export function downloadBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

// A new canvas with a 2D context, or null when the context cannot be had.
export function canvasWithContext(width, height, options) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", options);
  return context ? { canvas, context } : null;
}
