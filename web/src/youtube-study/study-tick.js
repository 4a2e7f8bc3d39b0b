// Study time of the panel: a one-second tick counting into the shared study
// records, and the badge of today's progress against the daily goal.
import { translateText } from "../i18n/index.js";
import {
  STUDY_GOAL_MINUTES_KEY,
  STUDY_TIME_KEY,
  createStudyRecorder,
  is_study_counting,
  read_study_goal_minutes,
  reportStudyWriteFailuresWith,
  study_date_key,
  tickSeconds,
} from "../study-time/index.js";
import { goalBadge, isPlayingReport } from "./panel-rules.js";
import { studyWriteFailureText } from "../main/study/write-failure.js";
import { markInteraction, panel, setMessage } from "./panel-state.js";

let badge = null;
let lastTick = Date.now();
const recorder = createStudyRecorder();

export function refreshGoalBadge() {
  const seconds = recorder.current().seconds[study_date_key()] ?? 0;
  const state = goalBadge(read_study_goal_minutes(), seconds, translateText);
  badge.hidden = state === null;
  if (!state) return;
  badge.textContent = state.text;
  badge.classList.toggle("is-achieved", state.achieved);
}

async function tick() {
  const now = Date.now();
  const elapsed = (now - lastTick) / 1000;
  lastTick = now;
  const counting = is_study_counting({
    playing: isPlayingReport(panel.report, now),
    visible: !document.hidden,
    lastInteractionAt: panel.lastInteractionAt,
    lastStudyActionAt: panel.lastStudyActionAt,
    pausedAt: panel.pausedAt,
    now,
  });
  const seconds = panel.videoId ? tickSeconds(elapsed, counting) : 0;
  if (seconds <= 0) return;
  await recorder.add(study_date_key(now), seconds, {
    path: `https://www.youtube.com/watch?v=${panel.videoId}`,
    name: panel.title || panel.videoId,
    folder: "YouTube",
  });
  refreshGoalBadge();
}

export function startStudyTick() {
  badge = document.querySelector("#ys-goal");
  badge.title = translateText("今日の学習時間 / 毎日のノルマ");
  document.addEventListener("pointerdown", markInteraction, true);
  reportStudyWriteFailuresWith((error) => setMessage(studyWriteFailureText(error)));
  setInterval(tick, 1000);
  setInterval(refreshGoalBadge, 60_000);
  // A counted second still waiting for the storage lock is written now.
  window.addEventListener("pagehide", () => recorder.flush({ locked: false }));
  window.addEventListener("storage", (event) => {
    if (event.key === STUDY_TIME_KEY || event.key === STUDY_GOAL_MINUTES_KEY || event.key === null) refreshGoalBadge();
  });
  refreshGoalBadge();
}
