// The upscale dialogs' rules without the page: result sizes, default and
// output names, progress widths, the completion texts, and which progress
// events belong to this window.

export const MAX_AI_SIDE = 16384;
export const NO_GPU_TEXT = "GPUが搭載されていないためこの機能は使用できません";

// The AI scale: 4 for x4plus, else the checked 2, 3 or 4 (anything else 4).
export function aiScale(model, checkedScale) {
  if (model === "x4plus") return 4;
  const scale = Number(checkedScale);
  return scale === 2 || scale === 3 || scale === 4 ? scale : 4;
}

// The AI result's size, or null when it can't be made.
export function aiTarget(width, height, scale) {
  if (!(width >= 1) || !(height >= 1)) return null;
  const target = { width: width * scale, height: height * scale };
  if (target.width > MAX_AI_SIDE || target.height > MAX_AI_SIDE) return null;
  return target;
}

// The status text for an unsupported answer's message.
export function noGpuMessage(message) {
  const text = typeof message === "string" ? message : "";
  if (text.trim() === "" || text.toLowerCase().includes("gpu")) return NO_GPU_TEXT;
  return text;
}

function splitPath(path) {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return { folder: cut >= 0 ? path.slice(0, cut) : "", name: path.slice(cut + 1) };
}

function stemOf(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function extensionOf(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

// The save dialog's proposal for an AI result: {defaultPath, extension}.
export function aiDefaultPath(imagePath, scale) {
  const { folder, name } = splitPath(imagePath);
  const sourceExtension = extensionOf(name);
  const extension = sourceExtension === "jpg" || sourceExtension === "jpeg" ? sourceExtension : "png";
  const fileName = `${name.replace(/\.[^.]*$/, "") || "image"}_ai_x${scale}.${extension}`;
  const separator = imagePath.includes("\\") ? "\\" : "/";
  return { defaultPath: folder ? `${folder}${separator}${fileName}` : fileName, extension };
}

// The extensions a chosen AI output keeps; any other name gets the first,
// the source's own extension.
export function aiAcceptedExtensions(extension) {
  return [extension, ...["png", "jpg", "jpeg", "webp"].filter((kept) => kept !== extension)];
}

// The video scale: 3 or 4 when checked, else 2.
export function videoScale(checkedScale) {
  const scale = Number(checkedScale);
  return scale === 3 || scale === 4 ? scale : 2;
}

export function videoDefaultName(videoPath, scale) {
  return `${stemOf(splitPath(videoPath).name)}_upscale_x${scale}.mp4`;
}

export function progressWidth(percent) {
  const value = Number(percent);
  if (!Number.isFinite(value)) return "0%";
  return `${Math.min(100, Math.max(0, value))}%`;
}

// The duration line's text as [key, ...values] for translateText.
export function durationParts(elapsedMs) {
  const total = Math.max(0, Math.round((Number(elapsedMs) || 0) / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return ["{0}時間{1}分{2}秒", hours, minutes, seconds];
  if (minutes > 0) return ["{0}分{1}秒", minutes, seconds];
  return ["{0}秒", seconds];
}

const two = (n) => String(n).padStart(2, "0");

// YYYY/MM/DD HH:MM:SS in local time.
export function finishedAtText(date) {
  return (
    `${date.getFullYear()}/${two(date.getMonth() + 1)}/${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  );
}

// Progress events name the web view whose call started the work; a window
// acts only on its own.
export function isOwnProgress(payload, webviewLabel) {
  return !!payload && typeof payload === "object" && payload.webview === webviewLabel;
}
