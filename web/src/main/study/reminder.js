// The daily reminder: every 20 s, and once 3 s after load, a notification at
// the reminder time when the user is not studying and has not met the goal.
// The stored key makes the first window that fires use up the day's reminder.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { isPermissionGranted, requestPermission, sendNotification } from "../../shell/notification.js";
import { readLastCountedAt, read_study_seconds, study_date_key } from "../../study-time/index.js";
import { setStatus } from "../status-line.js";
import { isCountingNow } from "./counting.js";
import { REMINDER_STUDYING_MS, reminderBody, reminderKeyDue } from "./goal-rules.js";
import { REMINDER_SENT_KEY, readSetting, writeSetting } from "./goal-settings.js";

const CHECK_MS = 20_000;
const FIRST_CHECK_MS = 3000;
const REMINDER_STATUS_MS = 10_000;

// True when notifications may be shown: asked first, then requested.
export async function ensureNotificationPermission() {
  if (!inDesktopShell()) return false;
  try {
    if (await isPermissionGranted()) return true;
    return (await requestPermission()) === "granted";
  } catch {
    return false;
  }
}

export async function checkReminder(goalState) {
  const now = Date.now();
  const today = study_date_key(now);
  const key = reminderKeyDue({ notify: goalState.notify, time: goalState.time, now, todayKey: today });
  if (key === null || readSetting(REMINDER_SENT_KEY) === key) return;
  if (!writeSetting(REMINDER_SENT_KEY, key)) return;
  if (isCountingNow() || now - readLastCountedAt() < REMINDER_STUDYING_MS) return;
  const seconds = read_study_seconds()[today] ?? 0;
  if (goalState.goal > 0 && seconds >= goalState.goal * 60) return;
  const body = reminderBody(goalState.time, goalState.goal, seconds, translateText);
  setStatus(body, REMINDER_STATUS_MS);
  if (!(await ensureNotificationPermission())) return;
  try {
    await sendNotification({ title: translateText("学習の時間です"), body });
  } catch {
    // The status line already shows the reminder.
  }
}

export function startReminders(goalState) {
  setTimeout(() => checkReminder(goalState), FIRST_CHECK_MS);
  setInterval(() => checkReminder(goalState), CHECK_MS);
}
