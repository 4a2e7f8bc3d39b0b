// The goal panel of the audio screen: the daily goal, today's progress on the
// tab and in the panel, the chart by day, week or month, the streaks, the
// reminder settings and the counting rules. The goal, reminder time and switch
// are read once at load; the seconds come from the study-time counting.
import { currentUiLanguage, translateText } from "../../i18n/index.js";
import { AFTER_PAUSE_MS, AFTER_STUDY_ACTION_MS, INPUT_IDLE_LIMIT_MS, study_date_key } from "../../study-time/index.js";
import { requireElement, requireElements } from "../dom.js";
import { setStatus } from "../status-line.js";
import { onStudyObjectsChanged, studyObjects } from "./counting.js";
import { createGoalChart } from "./goal-chart.js";
import { createGoalFigures } from "./goal-figures.js";
import { closeGoalPicker, goalText, initGoalPicker, showGoalChoice } from "./goal-picker.js";
import {
  chartLabel, chartScale, goalProgress, minutesText, readTypedTime, reminderHint, stepReminderTime, streakText,
} from "./goal-rules.js";
import {
  CHART_PERIOD_KEY,
  GOAL_NOTIFIED_KEY,
  GOAL_NOTIFY_KEY,
  readGoalMinutes,
  readPeriod,
  readReminderOn,
  readReminderTime,
  readSetting,
  storeGoalMinutes,
  storeReminderTime,
  writeSetting,
} from "./goal-settings.js";
import { ensureNotificationPermission } from "./reminder.js";

const PROGRESS_REFRESH_MS = 60_000;
const GOAL_REACHED_MS = 6000;
const RULES = [
  ["音声を再生している間は数えます。ただし、{0}分間まったく操作がないと止まります（クリックやキーを押すと、また数え始めます）。", INPUT_IDLE_LIMIT_MS / 60_000],
  ["一時停止してから{0}分間は、何も操作しなくても数えます。", AFTER_PAUSE_MS / 60_000],
  ["その後の一時停止中は、学習の操作をしてから{0}秒間だけ数えます。学習の操作とは、メモを書く、英文をクリックして繰り返す、再生位置を動かす、「時刻を挿入」を押すことです。", AFTER_STUDY_ACTION_MS / 1000],
  ["画面を開いているだけ、タブを切り替えたりグラフを見たりするだけでは数えません。"],
  ["動画は学習時間に数えません。数えるのは音声ファイルを開いているときだけです。"],
  ["数えている間は、「目標学習時間」タブに緑の点が付きます。"],
];

export const goalState = { goal: 0, time: "", notify: false };

const el = {};
let panelShown = false;
let chart = null;
const figures = createGoalFigures();
// Counts the changes of the records other than today's counted seconds.
let recordsRevision = 0;

function todaySeconds() {
  return studyObjects.seconds[study_date_key()] ?? 0;
}

function showPeriodTabs(period) {
  for (const tab of el.tabs) {
    const selected = tab.dataset.period === period;
    tab.setAttribute("aria-selected", String(selected));
    tab.classList.toggle("is-selected", selected);
    tab.tabIndex = selected ? 0 : -1;
  }
}

function drawChart() {
  const inputs = {
    period: readPeriod(),
    seconds: studyObjects.seconds,
    goal: goalState.goal,
    today: study_date_key(),
    language: currentUiLanguage(),
    revision: recordsRevision,
  };
  const bars = figures.bars(inputs, translateText);
  const label = chartLabel(inputs.period, bars, goalState.goal, translateText);
  chart.draw(bars, chartScale(bars), goalState.goal, label, translateText);
  setText(el.streak, streakText(figures.streaks(inputs), translateText));
  const title = translateText(
    goalState.goal > 0 ? "毎日のノルマを達成した日が続いた日数です" : "学習した日が続いた日数です（ノルマを決めると、達成した日で数えます）",
  );
  if (el.streak.title !== title) el.streak.title = title;
}

// The display is refreshed on every counted second: a text is replaced only
// when it changes, so that an unchanged one costs no layout and paint.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function showProgress() {
  const seconds = todaySeconds();
  const progress = goalProgress(seconds, goalState.goal, translateText);
  if (el.tabProgress.hidden === progress.hasGoal) el.tabProgress.hidden = !progress.hasGoal;
  setText(el.tabProgress, progress.tab);
  el.tabProgress.classList.toggle("is-achieved", progress.achieved);
  setText(el.status, progress.status);
  el.status.classList.toggle("is-empty", !progress.hasGoal);
  el.status.classList.toggle("is-achieved", progress.achieved);
  if (!progress.achieved) return;
  const reached = `${study_date_key()}:${goalState.goal}`;
  if (readSetting(GOAL_NOTIFIED_KEY) === reached) return;
  writeSetting(GOAL_NOTIFIED_KEY, reached);
  setStatus(translateText("今日のノルマ（{0}）を達成しました！", minutesText(goalState.goal, translateText)), GOAL_REACHED_MS);
}

// What the study records show: the progress and, while it is shown, the
// chart. A counted second changes nothing else; the reminder hint depends on
// the settings alone.
function showRecords() {
  if (panelShown) drawChart();
  showProgress();
}

export function refreshGoalDisplay() {
  const unreadable = el.time.getAttribute("aria-invalid") === "true";
  setText(el.hint, unreadable ? translateText("時刻は 7:30 や 19 のように入れてください。") : reminderHint(goalState.time, goalState.notify, translateText));
  el.hint.classList.toggle("is-error", unreadable);
  el.notify.disabled = !goalState.time;
  showRecords();
}

function onStudyObjects(_objects, { onlyDay }) {
  if (onlyDay === null) recordsRevision += 1;
  showRecords();
}

function setGoal(minutes) {
  goalState.goal = storeGoalMinutes(minutes);
  showGoalChoice(goalState.goal);
  refreshGoalDisplay();
}

function showPanel(show) {
  panelShown = show;
  el.panel.hidden = !show;
  el.panels.classList.toggle("is-overlay-goal", show);
  el.button.classList.toggle("is-active", show);
  el.button.setAttribute("aria-selected", String(show));
  if (show) {
    showPeriodTabs(readPeriod());
    refreshGoalDisplay();
  } else {
    closeGoalPicker();
  }
}

function choosePeriod(period) {
  writeSetting(CHART_PERIOD_KEY, period);
  showPeriodTabs(readPeriod());
  drawChart();
}

// Left and Right stop at the tabs: the window's key handler would also
// seek or step the sentences with them.
function onTabKey(event, index) {
  if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
  event.preventDefault();
  event.stopPropagation();
  const next = el.tabs[(index + (event.key === "ArrowRight" ? 1 : -1) + el.tabs.length) % el.tabs.length];
  choosePeriod(next.dataset.period);
  next.focus();
}

async function onNotifySwitch() {
  goalState.notify = el.notify.checked;
  writeSetting(GOAL_NOTIFY_KEY, goalState.notify ? "1" : "0");
  refreshGoalDisplay();
  if (goalState.notify && !(await ensureNotificationPermission())) {
    setStatus(translateText("通知が許可されていません。OSの設定で通知を許可してください"), 6000);
  }
}

function storeTime(time) {
  el.time.removeAttribute("aria-invalid");
  goalState.time = storeReminderTime(time);
  refreshGoalDisplay();
}

// While typing, a text that reads as a time takes at once (so an hour alone
// enables the reminder switch before the field is left).
function onTimeInput() {
  const time = readTypedTime(el.time.value);
  if (time !== null) storeTime(time);
}

// Leaving the field or Enter: the time is shown as kept; a text that is no
// time leaves none set and says how to write one.
function onTimeChange() {
  const time = readTypedTime(el.time.value);
  storeTime(time ?? "");
  if (time === null) {
    el.time.setAttribute("aria-invalid", "true");
    refreshGoalDisplay();
  } else {
    el.time.value = time;
  }
}

// Up and Down move the time by five minutes.
function onTimeKey(event) {
  if (event.key === "Enter") {
    onTimeChange();
    return;
  }
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  const time = readTypedTime(el.time.value);
  if (!time) return;
  event.preventDefault();
  el.time.value = stepReminderTime(time, event.key === "ArrowUp" ? 1 : -1);
  storeTime(el.time.value);
}

export function initGoalPanel() {
  el.panels = requireElement(".audio-stage-panels");
  el.panel = requireElement("#audio-goal-panel");
  el.button = requireElement("#audio-goal-button");
  el.tabProgress = requireElement("#study-goal-tab-progress");
  el.status = requireElement("#study-goal-status");
  el.tabs = requireElements(".study-goal-tab");
  el.streak = requireElement("#study-goal-streak");
  el.chart = requireElement("#study-goal-chart");
  el.time = requireElement("#study-goal-time");
  el.notify = requireElement("#study-goal-notify");
  el.hint = requireElement("#study-goal-hint");
  chart = createGoalChart(el.chart);

  goalState.goal = readGoalMinutes();
  goalState.time = readReminderTime();
  goalState.notify = readReminderOn();
  initGoalPicker(setGoal);
  showGoalChoice(goalState.goal);
  el.time.value = goalState.time;
  el.notify.checked = goalState.notify;
  requireElement("#study-goal-rules-list").replaceChildren(
    ...RULES.map(([text, value]) => {
      const item = document.createElement("li");
      item.textContent = translateText(text, value);
      return item;
    }),
  );

  el.button.addEventListener("click", () => showPanel(!panelShown));
  requireElement("#study-goal-close").addEventListener("click", () => {
    showPanel(false);
    el.button.focus();
  });
  for (const tab of [requireElement("#audio-list-button"), requireElement("#audio-history-button")]) {
    tab.addEventListener("click", () => showPanel(false));
  }
  el.tabs.forEach((tab, index) => {
    tab.addEventListener("click", () => choosePeriod(tab.dataset.period));
    tab.addEventListener("keydown", (event) => onTabKey(event, index));
  });
  el.time.addEventListener("input", onTimeInput);
  el.time.addEventListener("change", onTimeChange);
  el.time.addEventListener("keydown", onTimeKey);
  requireElement("#study-goal-time-clear").addEventListener("click", () => {
    el.time.value = "";
    onTimeChange();
  });
  el.notify.addEventListener("change", onNotifySwitch);
  onStudyObjectsChanged(onStudyObjects);
  setInterval(showProgress, PROGRESS_REFRESH_MS);
  refreshGoalDisplay();
}

export { goalText };
