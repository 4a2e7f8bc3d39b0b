// Study reports as pure functions: today's summary, the log table and its CSV
// and tab-separated forms, the iCalendar text and the calendar page addresses.
// `t` is the page's translateText.
import { durationText } from "./goal-rules.js";

export const SUMMARY_FILE_LIMIT = 40;
export const GOOGLE_CALENDAR_PAGE = "https://calendar.google.com/calendar/render";
export const OUTLOOK_COMPOSE_PAGE = "https://outlook.live.com/calendar/0/action/compose";
export const NEW_SPREADSHEET_PAGE = "https://docs.google.com/spreadsheets/create";
const ICS_LINE_OCTETS = 75;

export function fileEntry(file) {
  return file.folder ? `${file.folder}/${file.name}` : file.name;
}

export function studyDaySummary(secondsByDay, filesByDay, todayKey, now, t) {
  const whole = Math.floor(secondsByDay[todayKey] ?? 0);
  if (whole <= 0) return null;
  const duration = durationText(whole);
  const files = filesByDay[todayKey] ?? [];
  const lines = [t("今日の累計学習時間: {0}", duration), "", t("学習したファイル:")];
  if (files.length === 0) lines.push(t("（ファイル記録なし）"));
  for (const file of files.slice(0, SUMMARY_FILE_LIMIT)) lines.push(`- ${fileEntry(file)}`);
  if (files.length > SUMMARY_FILE_LIMIT) lines.push(t("…ほか {0} 件", files.length - SUMMARY_FILE_LIMIT));
  return { title: t("リスニング（{0}）", duration), description: lines.join("\n"), start: now - whole * 1000, end: now };
}

function minutesCell(seconds) {
  return String(Math.round(seconds / 6) / 10);
}

export function studyLogRows(secondsByDay, filesByDay, t) {
  const days = Object.keys(secondsByDay)
    .filter((day) => secondsByDay[day] >= 1)
    .sort();
  if (days.length === 0) return [];
  const header = ["日付", "学習時間（分）", "学習時間", "ファイル数", "学習したファイル"].map((text) => t(text));
  return [
    header,
    ...days.map((day) => {
      const files = filesByDay[day] ?? [];
      const seconds = secondsByDay[day];
      return [day, minutesCell(seconds), durationText(seconds), String(files.length), files.map(fileEntry).join(" / ")];
    }),
  ];
}

// A spreadsheet may run a cell that begins with one of these as a formula; a
// leading apostrophe makes it plain text (file names come from the disk).
function inertCell(cell) {
  return /^[=+\-@\t\r]/.test(cell) ? `'${cell}` : cell;
}

function csvCell(cell) {
  const inert = inertCell(cell);
  return /[",\r\n]/.test(inert) ? `"${inert.replaceAll('"', '""')}"` : inert;
}

export function csvText(rows) {
  return rows.map((row) => row.map(csvCell).join(",")).join("\n") + "\n";
}

export function tsvText(rows) {
  return rows.map((row) => row.map((cell) => inertCell(cell.replace(/[\t\r\n]+/g, " "))).join("\t")).join("\n");
}

// UTC in the basic form YYYYMMDDTHHMMSSZ.
export function icsTime(ms) {
  return new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
}

export function icsEscape(text) {
  return text
    .replaceAll("\\", "\\\\")
    .replace(/\r\n/g, "\n")
    .replace(/\r/g, "\n")
    .replaceAll("\n", "\\n")
    .replaceAll(",", "\\,")
    .replaceAll(";", "\\;");
}

const octets = (character) => new TextEncoder().encode(character).length;

// Lines longer than 75 octets are cut into pieces of at most 75 octets (74
// after the leading space of a continuation), never inside a character.
export function icsFold(line) {
  const pieces = [];
  let piece = "";
  let size = 0;
  let limit = ICS_LINE_OCTETS;
  for (const character of line) {
    const length = octets(character);
    if (size + length > limit) {
      pieces.push(piece);
      piece = "";
      size = 0;
      limit = ICS_LINE_OCTETS - 1;
    }
    piece += character;
    size += length;
  }
  pieces.push(piece);
  return pieces.join("\r\n ");
}

export function icsText(summary, now) {
  const lines = [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "PRODID:-//Ardevo//Study//JA",
    "CALSCALE:GREGORIAN",
    "METHOD:PUBLISH",
    "BEGIN:VEVENT",
    `UID:study-${now}@ardevo`,
    `DTSTAMP:${icsTime(now)}`,
    `DTSTART:${icsTime(summary.start)}`,
    `DTEND:${icsTime(summary.end)}`,
    icsFold(`SUMMARY:${icsEscape(summary.title)}`),
    icsFold(`DESCRIPTION:${icsEscape(summary.description)}`),
    "END:VEVENT",
    "END:VCALENDAR",
  ];
  return lines.join("\r\n") + "\r\n";
}

function withQuery(page, pairs) {
  return `${page}?${new URLSearchParams(pairs).toString()}`;
}

export function googleCalendarUrl(summary) {
  return withQuery(GOOGLE_CALENDAR_PAGE, [
    ["action", "TEMPLATE"],
    ["text", summary.title],
    ["dates", `${icsTime(summary.start)}/${icsTime(summary.end)}`],
    ["details", summary.description],
  ]);
}

export function outlookCalendarUrl(summary) {
  return withQuery(OUTLOOK_COMPOSE_PAGE, [
    ["subject", summary.title],
    ["body", summary.description],
    ["startdt", new Date(summary.start).toISOString()],
    ["enddt", new Date(summary.end).toISOString()],
    ["allday", "false"],
  ]);
}

export function webhookText(summary, t) {
  return `【${t("学習記録")}】${summary.title}\n${summary.description}`;
}
