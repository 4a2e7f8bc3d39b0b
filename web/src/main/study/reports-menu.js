// The "Log study" menu of the audio screen: today's study to Google or
// Outlook calendar pages or an ICS file, the whole log as CSV or pasted into
// a new spreadsheet, and today's study posted to Discord or Slack.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { save } from "../../shell/dialog.js";
import { study_date_key } from "../../study-time/index.js";
import { noteWrittenFile } from "../browser/written-files.js";
import { requireElement, requireElements } from "../dom.js";
import { errorText } from "../error-text.js";
import { openSettings } from "../player/settings-dialog.js";
import { setStatus } from "../status-line.js";
import { reloadStudyObjects, studyObjects } from "./counting.js";
import { SERVICE_NAMES, readIntegrations, scrollToIntegrations, showIntegrationStatus } from "./integrations-settings.js";
import {
  NEW_SPREADSHEET_PAGE,
  csvText,
  googleCalendarUrl,
  icsText,
  outlookCalendarUrl,
  studyDaySummary,
  studyLogRows,
  tsvText,
  webhookText,
} from "./report-rules.js";

const BRIEF_MS = 2200;
const LONG_MS = 6000;
const FAILURE_MS = 8000;
const MENU_MARGIN = 8;
const MENU_MIN_HEIGHT = 120;

let button = null;
let menu = null;

function closeMenu() {
  menu.hidden = true;
  button.setAttribute("aria-expanded", "false");
}

function todaySummary() {
  reloadStudyObjects();
  const summary = studyDaySummary(studyObjects.seconds, studyObjects.files, study_date_key(), Date.now(), translateText);
  if (!summary) setStatus(translateText("今日の学習時間がまだありません"), BRIEF_MS);
  return summary;
}

function logRows() {
  reloadStudyObjects();
  const rows = studyLogRows(studyObjects.seconds, studyObjects.files, translateText);
  if (rows.length === 0) setStatus(translateText("学習記録がまだありません"), BRIEF_MS);
  return rows;
}

async function openPage(url, success, fallback, successMs = BRIEF_MS, failureMs = BRIEF_MS) {
  if (!inDesktopShell()) {
    window.open(url, "_blank", "noopener");
    setStatus(translateText(success), successMs);
    return;
  }
  try {
    await invoke("open_external_url", { url });
    setStatus(translateText(success), successMs);
  } catch (error) {
    setStatus(errorText(error, translateText(fallback)), failureMs);
  }
}

function downloadText(text, name, type) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

async function openIcs() {
  const summary = todaySummary();
  if (!summary) return;
  const text = icsText(summary, Date.now());
  const filename = `music-study-${study_date_key()}.ics`;
  if (!inDesktopShell()) {
    downloadText(text, filename, "text/calendar");
    setStatus(translateText("ICSファイルを保存しました"), BRIEF_MS);
    return;
  }
  try {
    await invoke("open_temp_text_file", { contents: text, filename });
    setStatus(translateText("カレンダー用ICSを開きました"), BRIEF_MS);
  } catch (error) {
    // The message names where the file was written: long enough to read.
    setStatus(errorText(error, translateText("カレンダーを開けませんでした")), FAILURE_MS);
  }
}

async function saveCsv() {
  if (!inDesktopShell()) {
    setStatus(translateText("この機能はアプリ版でのみ使えます"), BRIEF_MS);
    return;
  }
  const rows = logRows();
  if (rows.length === 0) return;
  const path = await save({
    title: translateText("学習記録を保存"),
    defaultPath: `study-log-${study_date_key()}.csv`,
    filters: [{ name: "CSV", extensions: ["csv"] }],
  }).catch(() => null);
  if (!path) return;
  try {
    await invoke("write_csv_file", { path, contents: csvText(rows) });
    setStatus(translateText("学習記録を保存しました。Excelで開けます"), 4000);
    await noteWrittenFile(path);
  } catch (error) {
    setStatus(errorText(error, translateText("保存できませんでした")), BRIEF_MS);
  }
}

async function pasteToSheets() {
  const rows = logRows();
  if (rows.length === 0) return;
  try {
    await navigator.clipboard.writeText(tsvText(rows));
  } catch {
    setStatus(translateText("コピーできませんでした"));
    return;
  }
  await openPage(NEW_SPREADSHEET_PAGE, "表をコピーしました。開いたシートで Ctrl+V を押してください", "ブラウザを開けませんでした", 8000, false);
}

function openIntegrationSettings(kind) {
  closeMenu();
  openSettings(kind);
  scrollToIntegrations();
}

async function postToWebhook(kind) {
  const name = SERVICE_NAMES[kind];
  const settings = readIntegrations();
  const url = kind === "discord" ? settings.discordUrl : settings.slackUrl;
  if (!url) {
    const text = translateText("{0} の Webhook URL を入れてください", name);
    setStatus(text, LONG_MS);
    openIntegrationSettings(kind);
    showIntegrationStatus(text, "error");
    return;
  }
  const summary = todaySummary();
  if (!summary) return;
  try {
    await invoke("post_study_webhook", { kind, url, text: webhookText(summary, translateText) });
    setStatus(translateText("{0}に投稿しました", name), BRIEF_MS);
  } catch (error) {
    setStatus(errorText(error, translateText("{0}に投稿できませんでした", name)), FAILURE_MS);
  }
}

const ACTIONS = {
  google: () => {
    const summary = todaySummary();
    if (summary) openPage(googleCalendarUrl(summary), "Googleカレンダーを開きました", "カレンダーを開けませんでした");
  },
  outlook: () => {
    const summary = todaySummary();
    if (summary) openPage(outlookCalendarUrl(summary), "Outlookカレンダーを開きました", "ブラウザを開けませんでした");
  },
  ics: openIcs,
  csv: saveCsv,
  sheets: pasteToSheets,
  discord: () => postToWebhook("discord"),
  slack: () => postToWebhook("slack"),
};

// The menu ends above the bottom of the screen that holds it and scrolls
// within itself, so that an opened help never makes that screen scroll.
function fitMenu() {
  if (menu.hidden) return;
  const bottom = Math.min(window.innerHeight, menu.closest(".audio-stage")?.getBoundingClientRect().bottom ?? Infinity);
  menu.style.maxHeight = `${Math.max(MENU_MIN_HEIGHT, bottom - menu.getBoundingClientRect().top - MENU_MARGIN)}px`;
}

export function initReportsMenu() {
  button = requireElement("#audio-calendar-button");
  menu = requireElement("#audio-calendar-menu");
  button.addEventListener("click", () => {
    menu.hidden = !menu.hidden;
    button.setAttribute("aria-expanded", String(!menu.hidden));
    fitMenu();
  });
  window.addEventListener("resize", fitMenu);
  for (const action of requireElements(".audio-calendar-action", menu)) {
    action.addEventListener("click", () => {
      closeMenu();
      ACTIONS[action.dataset.report]();
    });
  }
  for (const help of requireElements(".audio-calendar-help-button", menu)) {
    help.addEventListener("click", () => {
      const text = help.nextElementSibling;
      text.hidden = !text.hidden;
      help.setAttribute("aria-expanded", String(!text.hidden));
      if (!text.hidden) text.scrollIntoView({ block: "nearest" });
    });
  }
  for (const settings of requireElements(".audio-calendar-settings", menu)) {
    settings.addEventListener("click", () => openIntegrationSettings(settings.dataset.integration));
  }
  document.addEventListener("pointerdown", (event) => {
    if (!menu.hidden && !menu.contains(event.target) && !button.contains(event.target)) closeMenu();
  });
}
