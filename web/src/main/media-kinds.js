// What kind of file a name or path names, told by its extension alone, and
// the small path helpers the page compares and shows paths with.

export const AUDIO_EXTENSIONS = ["mp3", "m4a", "aac", "wav", "flac", "ogg", "oga", "opus", "wma"];
export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "webp", "gif", "svg", "heic", "heif", "avif"];
export const VIDEO_EXTENSIONS = [
  "mp4", "m4v", "webm", "ogv", "mov", "mkv", "avi", "wmv", "flv", "m2ts", "mts", "3gp", "mpg", "mpeg",
];

// The last component of a path, split at every slash and backslash; the
// whole string when that component is empty.
export function baseName(path) {
  const text = String(path ?? "");
  const last = text.split(/[\\/]/).pop();
  return last === "" ? text : last;
}

// Lower-case extension of the name's last component, "" when it has none.
export function extensionOf(nameOrPath) {
  const name = baseName(String(nameOrPath ?? "").trim());
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

const hasExtensionIn = (list) => (name) => list.includes(extensionOf(name));

export const isAudioName = hasExtensionIn(AUDIO_EXTENSIONS);
export const isImageName = hasExtensionIn(IMAGE_EXTENSIONS);
export const isVideoName = hasExtensionIn(VIDEO_EXTENSIONS);
export const isTextName = (name) => extensionOf(name) === "txt";
export const isCursorName = (name) => extensionOf(name) === "cur";

export function isMediaName(name) {
  return isAudioName(name) || isImageName(name) || isVideoName(name);
}

// Two paths name the same file only when they are the same text: on Linux
// two files may differ only by letter case, and a backslash is a character
// of a file name, not a separator.
export function samePath(a, b) {
  return String(a ?? "") === String(b ?? "");
}

// The key of a file picked or dropped outside the shell, which has no path.
export function browserMediaKey(file) {
  return `file:${file.name}:${file.size}:${file.lastModified}`;
}

// How an opened file is shown: "cursor", "image", "audio", or "video" for
// anything else (the media element tries it).
export function openedKind(name, path) {
  const names = path ? [name, path] : [name];
  if (names.some(isCursorName)) return "cursor";
  if (names.some(isImageName)) return "image";
  if (names.some(isAudioName)) return "audio";
  return "video";
}
