// The daily goal, the chart's bars and scale, streaks and the reminder
// decision, as pure functions. `t` is the page's translateText.

export const GOAL_STEP = 5;
export const GOAL_MAX = 300;
export const CHART_PERIODS = ["day", "week", "month"];
export const REMINDER_STUDYING_MS = 90_000;

export function normaliseGoalMinutes(value) {
  const number = typeof value === "string" && value.trim() === "" ? NaN : Number(value);
  if (!Number.isFinite(number) || number <= 0) return 0;
  return Math.min(GOAL_MAX, Math.max(GOAL_STEP, Math.round(number / GOAL_STEP) * GOAL_STEP));
}

export function normaliseReminderTime(text) {
  return typeof text === "string" && /^([01]\d|2[0-3]):[0-5]\d$/.test(text) ? text : "";
}

// The reminder time as the user typed it: "" for an empty field, "HH:MM"
// for a time it reads, null otherwise. It reads an hour alone ("7", "19"),
// hours and minutes with ":", "." or "時" ("7:30", "7.5", "7時30分", "7時半")
// or run together ("730", "1930"), full-width digits, and a 12-hour time
// with am/pm or 午前/午後 ("7pm", "午後7時").
export function readTypedTime(text) {
  const typed = String(text ?? "").normalize("NFKC").trim().toLowerCase().replace(/\s+/g, "");
  if (typed === "") return "";
  let rest = typed;
  let half = null;
  const before = /^(午前|午後)/.exec(rest);
  if (before) {
    half = before[1] === "午後" ? "pm" : "am";
    rest = rest.slice(before[0].length);
  }
  const after = /(a\.?m\.?|p\.?m\.?)$/.exec(rest);
  if (after) {
    if (half !== null) return null;
    half = after[1].startsWith("p") ? "pm" : "am";
    rest = rest.slice(0, -after[0].length);
  }
  const parts =
    /^(\d{1,2})(?:[:.時](\d{1,2})?分?)?$/.exec(rest) ??
    /^(\d{1,2})時(半)$/.exec(rest) ??
    /^(\d{1,2})(\d{2})$/.exec(rest);
  if (!parts) return null;
  let hours = Number(parts[1]);
  const minutes = parts[2] === "半" ? 30 : Number(parts[2] ?? 0);
  if (minutes > 59) return null;
  if (half !== null) {
    if (hours > 12) return null;
    hours = (hours % 12) + (half === "pm" ? 12 : 0);
  }
  if (hours > 23) return null;
  return `${String(hours).padStart(2, "0")}:${String(minutes).padStart(2, "0")}`;
}

// The time `steps` five-minute steps from "HH:MM" (to the next multiple of
// five first when off the grid), round the clock.
export function stepReminderTime(time, steps) {
  const match = /^(\d\d):(\d\d)$/.exec(time);
  if (!match || steps === 0) return time;
  const minutes = Number(match[1]) * 60 + Number(match[2]);
  const grid = steps > 0 ? Math.floor(minutes / 5) * 5 : Math.ceil(minutes / 5) * 5;
  const next = (((grid + steps * 5) % 1440) + 1440) % 1440;
  return `${String(Math.floor(next / 60)).padStart(2, "0")}:${String(next % 60).padStart(2, "0")}`;
}

export function readChartPeriod(text) {
  return text === "week" || text === "month" ? text : "day";
}

export function minutesText(minutes, t) {
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0 && rest > 0) return t("{0}時間{1}分", hours, rest);
  if (hours > 0) return t("{0}時間", hours);
  return t("{0}分", minutes);
}

export function durationText(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  if (hours > 0) return `${hours}h ${minutes}m`;
  if (minutes > 0) return `${minutes}m ${whole % 60}s`;
  return `${whole}s`;
}

export function barValueText(seconds, t) {
  if (seconds < 60) return "–";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return t("{0}分", minutes);
  const hours = minutes / 60;
  const rounded = Math.round(hours * 10) / 10;
  const shown = Number.isInteger(hours) || hours >= 10 ? String(Math.floor(hours)) : String(rounded);
  return t("{0}時間", shown);
}

// Calendar days in UTC arithmetic, so that daylight-saving changes never
// skip or repeat a day.
function dayParts(key) {
  const [year, month, day] = key.split("-").map(Number);
  return { year, month, day };
}

export function dayKeyOf(year, month, day) {
  const date = new Date(Date.UTC(year, month - 1, day));
  const two = (n) => String(n).padStart(2, "0");
  return `${date.getUTCFullYear()}-${two(date.getUTCMonth() + 1)}-${two(date.getUTCDate())}`;
}

export function addDays(key, days) {
  const { year, month, day } = dayParts(key);
  return dayKeyOf(year, month, day + days);
}

function weekday(key) {
  const { year, month, day } = dayParts(key);
  return new Date(Date.UTC(year, month - 1, day)).getUTCDay();
}

const monthDay = (key) => {
  const { month, day } = dayParts(key);
  return `${month}/${day}`;
};

function sumDays(seconds, firstKey, count) {
  let total = 0;
  for (let i = 0; i < count; i += 1) total += seconds[addDays(firstKey, i)] ?? 0;
  return total;
}

// Bars oldest first; the last one is the current day, week or month.
export function chartBars(period, seconds, goalMinutes, todayKey, language, t) {
  const g = goalMinutes * 60;
  const bars = [];
  if (period === "week") {
    const monday = addDays(todayKey, -((weekday(todayKey) + 6) % 7));
    for (let i = 11; i >= 0; i -= 1) {
      const start = addDays(monday, -7 * i);
      bars.push({
        label: i === 0 ? t("今週") : monthDay(start),
        name: `${monthDay(start)}〜${monthDay(addDays(start, 6))}`,
        seconds: sumDays(seconds, start, 7),
        goal: 7 * g,
      });
    }
  } else if (period === "month") {
    const { year, month } = dayParts(todayKey);
    const short = new Intl.DateTimeFormat(language, { month: "short", timeZone: "UTC" });
    const long = new Intl.DateTimeFormat(language, { year: "numeric", month: "long", timeZone: "UTC" });
    for (let i = 11; i >= 0; i -= 1) {
      const first = dayKeyOf(year, month - i, 1);
      const parts = dayParts(first);
      const days = new Date(Date.UTC(parts.year, parts.month, 0)).getUTCDate();
      const date = new Date(Date.UTC(parts.year, parts.month - 1, 1));
      bars.push({
        label: i === 0 ? t("今月") : short.format(date),
        name: long.format(date),
        seconds: sumDays(seconds, first, days),
        goal: g * days,
      });
    }
  } else {
    for (let i = 13; i >= 0; i -= 1) {
      const key = addDays(todayKey, -i);
      bars.push({ label: i === 0 ? t("今日") : monthDay(key), name: monthDay(key), seconds: seconds[key] ?? 0, goal: g });
    }
  }
  bars[bars.length - 1].current = true;
  return bars;
}

export function chartScale(bars) {
  return Math.max(60, ...bars.map((bar) => Math.max(bar.seconds, bar.goal * 1.15)));
}

// What one bar shows: heights in percent of the chart's height.
export function barView(bar, scale, goalMinutes, t) {
  const hasGoal = goalMinutes > 0;
  const duration = durationText(bar.seconds);
  return {
    current: bar.current === true,
    achieved: hasGoal && bar.seconds >= bar.goal,
    empty: bar.seconds <= 0,
    tooltip: hasGoal ? t("{0}: {1} / ノルマ {2}", bar.name, duration, minutesText(goalMinutes, t)) : `${bar.name}: ${duration}`,
    valueText: barValueText(bar.seconds, t),
    fillPercent: bar.seconds > 0 ? Math.max(2, (bar.seconds / scale) * 100) : null,
    goalPercent: hasGoal ? (bar.goal / scale) * 100 : null,
  };
}

export function chartLabel(period, bars, goalMinutes, t) {
  const count = bars.length;
  if (goalMinutes > 0) {
    const met = bars.filter((bar) => bar.seconds >= bar.goal).length;
    const text = { day: "直近{0}日のうち{1}日ノルマ達成", week: "直近{0}週のうち{1}週ノルマ達成", month: "直近{0}か月のうち{1}か月ノルマ達成" };
    return t(text[period], count, met);
  }
  const text = { day: "直近{0}日の学習時間", week: "直近{0}週の学習時間", month: "直近{0}か月の学習時間" };
  return t(text[period], count);
}

export function dayCounts(seconds, goalMinutes) {
  return goalMinutes > 0 ? seconds >= goalMinutes * 60 : seconds >= 1;
}

const DAY_MS = 86_400_000;

// "YYYY-MM-DD" as the number YYYYMMDD, which sorts as the text does; -1 for
// any other text.
function keyDigits(key) {
  if (typeof key !== "string" || key.length !== 10 || key[4] !== "-" || key[7] !== "-") return -1;
  let number = 0;
  for (let i = 0; i < 10; i += 1) {
    if (i === 4 || i === 7) continue;
    const digit = key.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return -1;
    number = number * 10 + digit;
  }
  return number;
}

function daysInMonth(year, month) {
  if (month === 2) return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

// Days since 1970-01-01 of a real calendar date, by arithmetic alone.
function daysFromCivil(year, month, day) {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  return era * 146097 + yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear - 719468;
}

// The day number (days since 1970-01-01) that a key's date parts add up to,
// and whether the key names that day as study_date_key writes it
// ("2025-02-30" adds up to 2 March but names no day).
function dayNumberOfDigits(digits) {
  const year = Math.floor(digits / 10000);
  const month = Math.floor(digits / 100) % 100;
  const day = digits % 100;
  if (year >= 1000 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)) {
    return { number: daysFromCivil(year, month, day), real: true };
  }
  return { number: Date.UTC(year, month - 1, day) / DAY_MS, real: false };
}

// The current run counts back from today (`todayKey` as study_date_key
// writes it), or from yesterday while today does not count yet; the best run
// is the longest over the stored days in order, a day joining the one before
// it when it is the calendar day after it. Keys are read as numbers and days
// counted by arithmetic, so a walk over years of records makes no date or
// text per day.
export function studyStreaks(secondsByDay, goalMinutes, todayKey) {
  const keys = Object.keys(secondsByDay);
  const digits = new Float64Array(keys.length);
  let count = 0;
  for (const key of keys) {
    const number = keyDigits(key);
    if (number >= 0 && dayCounts(secondsByDay[key], goalMinutes)) digits[count++] = number;
  }
  const sorted = digits.subarray(0, count).sort();
  const countedDays = new Set();
  let best = 0;
  let run = 0;
  let previous = null;
  for (const key of sorted) {
    const { number, real } = dayNumberOfDigits(key);
    if (real) countedDays.add(number);
    run = previous !== null && real && previous + 1 === number ? run + 1 : 1;
    best = Math.max(best, run);
    previous = number;
  }
  const today = dayNumberOfDigits(keyDigits(todayKey)).number;
  let current = 0;
  for (let day = countedDays.has(today) ? today : today - 1; countedDays.has(day); day -= 1) current += 1;
  return { current, best: Math.max(best, current) };
}

export function streakText({ current, best }, t) {
  if (current > 0) return t("連続学習 {0}日（最長 {1}日）", current, best);
  return t("連続学習 0日（最長 {0}日）", best);
}

// The key that a reminder check uses up, or null when it does nothing yet.
export function reminderKeyDue({ notify, time, now, todayKey }) {
  if (!notify || !time) return null;
  const [hours, minutes] = time.split(":").map(Number);
  const at = new Date(now);
  if (at.getHours() * 60 + at.getMinutes() < hours * 60 + minutes) return null;
  return `${todayKey}@${time}`;
}

export function reminderBody(time, goalMinutes, todaySeconds, t) {
  if (goalMinutes > 0) {
    const left = Math.max(1, Math.ceil((goalMinutes * 60 - todaySeconds) / 60));
    return t("{0} になりました。毎日のノルマ（{1}）まで、今日はあと {2} 分です。", time, minutesText(goalMinutes, t), left);
  }
  return t("{0} になりました。学習を始めましょう。", time);
}

export function reminderHint(time, notify, t) {
  if (!time) return t("時刻を決めると、その時刻に学習していないとき通知できます。");
  if (!notify) return t("毎日 {0} に学習する予定です（通知はオフ）。", time);
  return t("毎日 {0} に、学習していなくてその日のノルマが終わっていなければ通知します。アプリを開いている間だけ通知されます。", time);
}

// The tab's progress and the panel's status line.
export function goalProgress(todaySeconds, goalMinutes, t) {
  if (goalMinutes <= 0) return { hasGoal: false, achieved: false, tab: "", status: t("毎日のノルマを決めると、ここに今日の進み具合が出ます。") };
  const progress = t("{0}分 / {1}", Math.floor(todaySeconds / 60), minutesText(goalMinutes, t));
  const achieved = todaySeconds >= goalMinutes * 60;
  return {
    hasGoal: true,
    achieved,
    tab: achieved ? t("{0} 達成", progress) : progress,
    status: achieved ? t("{0} 達成しました！", progress) : progress,
  };
}

export function goalOptions() {
  const options = [0];
  for (let minutes = GOAL_STEP; minutes <= GOAL_MAX; minutes += GOAL_STEP) options.push(minutes);
  return options;
}
