// The goal panel's bars and streaks, kept between counted seconds. A counted
// second changes today's seconds only: the bars are then those last made with
// the current bar moved by the difference, and the streaks change only when
// today starts or stops counting towards them. Everything is made again when
// the day, period, goal, language or the records (`revision`) change.
import { chartBars, dayCounts, studyStreaks } from "./goal-rules.js";

export function createGoalFigures() {
  let barsMade = null;
  let streaksMade = null;

  // inputs: { period, seconds, goal, today, language, revision }
  function bars({ period, seconds, goal, today, language, revision }, t) {
    const todaySeconds = seconds[today] ?? 0;
    const key = `${period}|${goal}|${today}|${language}|${revision}`;
    if (barsMade === null || barsMade.key !== key) {
      barsMade = { key, todaySeconds, bars: chartBars(period, seconds, goal, today, language, t) };
    } else if (barsMade.todaySeconds !== todaySeconds) {
      const last = barsMade.bars[barsMade.bars.length - 1];
      const moved = { ...last, seconds: last.seconds + (todaySeconds - barsMade.todaySeconds) };
      barsMade = { key, todaySeconds, bars: [...barsMade.bars.slice(0, -1), moved] };
    }
    return barsMade.bars;
  }

  function streaks({ seconds, goal, today, revision }) {
    const todayCounts = dayCounts(seconds[today] ?? 0, goal);
    const key = `${goal}|${today}|${revision}|${todayCounts}`;
    if (streaksMade === null || streaksMade.key !== key) {
      streaksMade = { key, value: studyStreaks(seconds, goal, today) };
    }
    return streaksMade.value;
  }

  return { bars, streaks };
}
