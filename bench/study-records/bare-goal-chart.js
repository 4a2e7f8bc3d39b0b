// The bare page beside the application's goal panel: the same chart and
// figure code on the same records, in a page holding the panel alone. It
// asks the bench for work (GET /next), opens the panel as the application
// does on a click, and reports the times (POST /result).
import { createGoalChart } from "../../web/src/main/study/goal-chart.js";
import { createGoalFigures } from "../../web/src/main/study/goal-figures.js";
import { chartLabel, chartScale, streakText } from "../../web/src/main/study/goal-rules.js";

const t = (key, ...values) => key.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));
const two = (n) => String(n).padStart(2, "0");
const todayKey = () => {
  const d = new Date();
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));

const panel = document.querySelector("#panel");
const container = document.querySelector("#chart");
const streak = document.querySelector("#streak");
const button = document.querySelector("#open");

async function run({ period, opens, goal }) {
  const seconds = JSON.parse(localStorage.getItem("seconds"));
  // As after a page load: nothing kept yet.
  const figures = createGoalFigures();
  const chart = createGoalChart(container);
  button.onclick = () => {
    panel.hidden = !panel.hidden;
    if (panel.hidden) return;
    const inputs = { period, seconds, goal, today: todayKey(), language: "en", revision: 0 };
    const bars = figures.bars(inputs, t);
    chart.draw(bars, chartScale(bars), goal, chartLabel(period, bars, goal, t), t, { measure: true });
    streak.textContent = streakText(figures.streaks(inputs), t);
  };
  const times = [];
  for (let i = 0; i < opens; i += 1) {
    if (!panel.hidden) button.click();
    await frame();
    const t0 = performance.now();
    button.click();
    await frame();
    times.push(performance.now() - t0);
    if (container.querySelectorAll(".study-bar").length === 0) throw new Error("no chart drawn");
  }
  return times;
}

(async () => {
  for (;;) {
    const work = await (await fetch("/next")).json();
    if (work === null) return;
    if (work.seconds) {
      localStorage.setItem("seconds", work.seconds);
      await fetch("/result", { method: "POST", body: "[]" });
      continue;
    }
    await fetch("/result", { method: "POST", body: JSON.stringify(await run(work)) });
  }
})();
