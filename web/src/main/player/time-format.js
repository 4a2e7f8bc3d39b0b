// The time format of every label and message of the player: m:ss, or
// h:mm:ss from one hour on. Anything not finite or negative reads 0:00.
const twoDigits = (value) => String(value).padStart(2, "0");

export function formatTime(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return "0:00";
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = twoDigits(whole % 60);
  if (hours > 0) return `${hours}:${twoDigits(minutes)}:${secs}`;
  return `${minutes}:${secs}`;
}
