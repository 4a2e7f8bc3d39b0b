// Sizes and play lengths as the file browser and the playlists write them.

const SIZE_UNITS = ["B", "KB", "MB", "GB", "TB"];

// "512B", "1.5KB", "1KB", "12MB": bytes as a whole number, larger units with
// one decimal below 10 and none from 10 up, a trailing ".0" dropped. Empty
// for a number that is not finite or is negative.
export function formatBytes(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes < 0) return "";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)}B`;
  const digits = value >= 10 ? value.toFixed(0) : value.toFixed(1);
  return `${digits.replace(/\.0$/, "")}${SIZE_UNITS[unit]}`;
}

const twoDigits = (n) => String(n).padStart(2, "0");

// "2:05" below an hour, "1:02:05" from one hour on; "0:00" for a value that
// is not a finite, non-negative number.
export function formatClock(seconds) {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 0) return "0:00";
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = whole % 60;
  if (hours > 0) return `${hours}:${twoDigits(minutes)}:${twoDigits(secs)}`;
  return `${minutes}:${twoDigits(secs)}`;
}
