// Names, extensions and encodings of the files the image tools write.
import { baseName } from "../media-kinds.js";

export const CANVAS_JPEG_QUALITY = 0.92;

const IMAGE_SAVE_EXTENSIONS = ["jpg", "jpeg", "png", "webp", "gif", "svg", "heic", "heif", "avif"];

// The lowered text after the last dot of the file name; null when there is
// no dot, the name's only dot is its first character, or the dot ends it.
export function fileExtension(path) {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toLowerCase();
}

function withoutExtension(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

// The name the outputs are derived from: the current file's name, else the
// shown name, else "image", without its last extension.
export function outputBase(currentPath, shownName) {
  const name = currentPath ? baseName(currentPath) : shownName || "image";
  return withoutExtension(name) || "image";
}

// "jpg" or "jpeg" as the source has it; anything else gives "png".
export function outputExtension(currentPath, shownName) {
  const extension = fileExtension(currentPath || shownName || "");
  return extension === "jpg" || extension === "jpeg" ? extension : "png";
}

// The dialog's default path: the default name in the current file's folder,
// with the current file's separator; the bare name without a current file.
export function defaultSavePath(currentPath, name) {
  if (!currentPath) return name;
  const separator = currentPath.includes("\\") ? "\\" : "/";
  const at = Math.max(currentPath.lastIndexOf("/"), currentPath.lastIndexOf("\\"));
  return at < 0 ? name : `${currentPath.slice(0, at)}${separator}${name}`;
}

// The encoding a canvas result gets for the chosen path: JPEG for a "jpg"
// or "jpeg" name, PNG for any other.
export function encodingFor(path) {
  const extension = fileExtension(path);
  return extension === "jpg" || extension === "jpeg"
    ? { type: "image/jpeg", quality: CANVAS_JPEG_QUALITY }
    : { type: "image/png", quality: undefined };
}

export function isImageSavePath(path) {
  return IMAGE_SAVE_EXTENSIONS.includes(fileExtension(path));
}

// The chosen path when its extension is one of `accepted`, else the path
// with "." + the first accepted extension appended.
export function completedPath(path, accepted) {
  return accepted.includes(fileExtension(path)) ? path : `${path}.${accepted[0]}`;
}

export const PNG_JPEG_FILTERS = [
  { name: "PNG", extensions: ["png"] },
  { name: "JPEG", extensions: ["jpg", "jpeg"] },
];

const twoDigits = (value) => String(value).padStart(2, "0");

// H-MM-SS from one hour on, else M-SS; "0-00-00" for a time that is not
// finite or is negative.
export function screenshotTimeLabel(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return "0-00-00";
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = twoDigits(whole % 60);
  return hours > 0 ? `${hours}-${twoDigits(minutes)}-${secs}` : `${minutes}-${secs}`;
}

export function screenshotName(currentPath, seconds) {
  const stem = currentPath ? withoutExtension(baseName(currentPath)) : "";
  return `${stem || "capture"}_${screenshotTimeLabel(seconds)}.png`;
}

// The trimmed video's proposed name and the dialog's one filter.
export function trimSaveOptions(sourcePath) {
  const name = baseName(sourcePath);
  const extension = fileExtension(name) ?? "mp4";
  return {
    defaultName: `${withoutExtension(name)}_trim.${extension}`,
    extensions: [extension, "mp4", "m4v", "webm", "mov", "mkv"],
  };
}

// The conversion formats: the source format by the current name, and each
// format's extension, MIME type and dialog filter.
export const CONVERT_FORMATS = {
  png: { extension: "png", accepted: ["png"], mime: "image/png", filter: { name: "PNG", extensions: ["png"] } },
  jpeg: { extension: "jpg", accepted: ["jpg", "jpeg"], mime: "image/jpeg", filter: { name: "JPEG", extensions: ["jpg", "jpeg"] } },
  webp: { extension: "webp", accepted: ["webp"], mime: "image/webp", filter: { name: "WEBP", extensions: ["webp"] } },
  avif: { extension: "avif", accepted: ["avif"], mime: "image/avif", filter: { name: "AVIF", extensions: ["avif"] } },
};

export function sourceFormat(name) {
  const extension = fileExtension(name ?? "");
  if (extension === "jpg" || extension === "jpeg") return "jpeg";
  return ["png", "webp", "avif"].includes(extension) ? extension : null;
}

export function convertQuality(value) {
  const q = Math.round(Number(value));
  return Number.isFinite(q) ? Math.min(100, Math.max(1, q)) : 80;
}

export function convertName(currentName, format) {
  return `${withoutExtension(baseName(currentName || "image")) || "image"}.${CONVERT_FORMATS[format].extension}`;
}
