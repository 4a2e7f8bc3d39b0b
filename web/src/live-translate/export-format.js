// The texts the log is copied and exported as: lines with or without their
// source, the TXT and SRT files and the offered file name.
import { TRANSLATION_CREDIT as CREDIT_LINE } from "../engine-setup/setup-rules.js";

export { CREDIT_LINE };

const SRT_MIN_CUE_MS = 800;
const SRT_TAIL_MS = 1500;
const SRT_MAX_CUE_MS = 10000;

const isBlank = (value) => String(value ?? "").trim() === "";

export function lineText(entry, withSource) {
  return withSource && entry.en !== "" ? `${entry.ja}\n${entry.en}` : entry.ja;
}

export function exportableEntries(entries) {
  return entries.filter((entry) => !isBlank(entry.ja) || !isBlank(entry.en));
}

export function copyAllText(entries, withSource) {
  return exportableEntries(entries)
    .map((entry) => lineText(entry, withSource))
    .join("\n\n");
}

export function withCredit(text) {
  return `${text}\n\n${CREDIT_LINE}`;
}

export function txtExport(entries, withSource, formatTime) {
  const lines = exportableEntries(entries).map((entry) => `[${formatTime(entry.at)}] ${lineText(entry, withSource)}`);
  return `${lines.join("\n\n")}\n\n${CREDIT_LINE}\n`;
}

const pad = (value, width) => String(value).padStart(width, "0");

export function srtTime(ms) {
  const total = Math.max(0, Math.round(ms));
  const hours = Math.floor(total / 3600000);
  const minutes = Math.floor(total / 60000) % 60;
  const seconds = Math.floor(total / 1000) % 60;
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(seconds, 2)},${pad(total % 1000, 3)}`;
}

// The lines that become cues: finished, with a translation.
function srtCueEntries(entries) {
  return entries.filter((entry) => entry.done && !isBlank(entry.ja));
}

export function srtExport(entries, withSource) {
  const cues = srtCueEntries(entries);
  if (cues.length === 0) return "";
  const base = cues[0].at;
  return cues
    .map((entry, index) => {
      const next = cues[index + 1];
      const start = entry.at - base;
      const endAt = Math.min(
        Math.max(entry.endAt, entry.at) + SRT_TAIL_MS,
        next ? next.at : Infinity,
        entry.at + SRT_MAX_CUE_MS,
      );
      const end = Math.max(endAt - base, start + SRT_MIN_CUE_MS);
      return `${index + 1}\n${srtTime(start)} --> ${srtTime(end)}\n${lineText(entry, withSource)}\n`;
    })
    .join("\n");
}

export function exportFileName(date, extension) {
  const day = `${date.getFullYear()}${pad(date.getMonth() + 1, 2)}${pad(date.getDate(), 2)}`;
  const clock = `${pad(date.getHours(), 2)}${pad(date.getMinutes(), 2)}`;
  return `live-translation-${day}-${clock}.${extension}`;
}
