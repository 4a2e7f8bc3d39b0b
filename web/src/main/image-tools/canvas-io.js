// Canvas helpers of the image tools: the stage's picture as a source, the
// taint test, encoding with a check of the encoder's real output type, and
// downloads outside the shell.
import { requireElement } from "../dom.js";
import { openState } from "../open-state.js";

let stageImage = null;

export function initCanvasIo() {
  stageImage = requireElement("#image-view");
}

// The stage's picture when an image is shown and has finished loading with
// a size; else null.
export function loadedStageImage() {
  if (!openState.open || !openState.image || !stageImage.getAttribute("src")) return null;
  return stageImage.complete && stageImage.naturalWidth > 0 ? stageImage : null;
}

// The decoded source for drawing. The stage element loads in anonymous CORS
// mode, so its pixels stay readable and no second decoded copy is made.
export async function decodeStageImage() {
  const image = loadedStageImage();
  if (!image) return null;
  try {
    await image.decode();
  } catch {
    // A picture that shows but will not decode again is drawn as it is.
  }
  return image;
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
