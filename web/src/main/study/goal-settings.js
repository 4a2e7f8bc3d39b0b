// The stored goal, reminder and chart settings, normalised on every read and
// write. Storage failures read as the defaults and writes are dropped.
import { normaliseGoalMinutes, normaliseReminderTime, readChartPeriod } from "./goal-rules.js";

export const GOAL_NOTIFIED_KEY = "videoplayer.studyGoalNotified.v1";
export const GOAL_TIME_KEY = "videoplayer.studyGoalTime.v1";
export const GOAL_NOTIFY_KEY = "videoplayer.studyGoalNotify.v1";
export const REMINDER_SENT_KEY = "videoplayer.studyReminderSent.v1";
export const CHART_PERIOD_KEY = "videoplayer.studyChartPeriod.v1";
const GOAL_MINUTES_KEY = "videoplayer.studyGoalMinutes.v1";

export function readSetting(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// True when the value was stored.
export function writeSetting(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export const readGoalMinutes = () => normaliseGoalMinutes(readSetting(GOAL_MINUTES_KEY));
export const readReminderTime = () => normaliseReminderTime(readSetting(GOAL_TIME_KEY));
export const readReminderOn = () => readSetting(GOAL_NOTIFY_KEY) === "1";
export const readPeriod = () => readChartPeriod(readSetting(CHART_PERIOD_KEY));

export function storeGoalMinutes(value) {
  const minutes = normaliseGoalMinutes(value);
  writeSetting(GOAL_MINUTES_KEY, String(minutes));
  return minutes;
}

export function storeReminderTime(text) {
  const time = normaliseReminderTime(text);
  writeSetting(GOAL_TIME_KEY, time);
  return time;
}
