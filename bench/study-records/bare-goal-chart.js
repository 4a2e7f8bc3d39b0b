// The bare page beside the application's goal panel: the same chart and
// figure code on the same records, in a page holding the panel alone. It
// asks the bench for work (GET /next): a fresh start as after a page load,
// or one opening of the panel as the application does on a click, and
// reports its time (POST /result).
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

// A new chart and new figures on a freshly loaded page: nothing kept yet.
let current = null;
function start({ period, goal }) {
  const seconds = JSON.parse(localStorage.getItem("seconds"));
  const figures = createGoalFigures();
  const chart = createGoalChart(container);
  button.onclick = () => {
    panel.hidden = !panel.hidden;
    if (panel.hidden) return;
    const inputs = { period, seconds, goal, today: todayKey(), language: "en", revision: 0 };
    const bars = figures.bars(inputs, t);
    chart.draw(bars, chartScale(bars), goal, chartLabel(period, bars, goal, t), t);
    streak.textContent = streakText(figures.streaks(inputs), t);
  };
  current = { period };
}

// One opening, timed as the bench times the application's: closed, a frame,
// an empty frame, then from the click until the frame after it is drawn.
async function open() {
  if (!panel.hidden) button.click();
  await frame();
  await frame();
  const t0 = performance.now();
  button.click();
  await frame();
  const drawn = performance.now() - t0;
  if (container.querySelectorAll(".study-bar").length === 0) throw new Error("no chart drawn");
  return drawn;
}

// A start reloads the page first, so that its code runs as cold as the
// application's after its reload; the start is answered once loaded.
(async () => {
  const pending = sessionStorage.getItem("start");
  if (pending !== null) {
    sessionStorage.removeItem("start");
    start(JSON.parse(pending));
    await fetch("/result", { method: "POST", body: "null" });
  }
  for (;;) {
    const work = await (await fetch("/next")).json();
    if (work === null) return;
    if (work.start) {
      sessionStorage.setItem("start", JSON.stringify(work.start));
      location.reload();
      return;
    }
    let answer = null;
    if (work.seconds) localStorage.setItem("seconds", work.seconds);
    else if (work.viewSize) answer = [innerWidth, innerHeight];
    else if (work.open && current) answer = await open();
    await fetch("/result", { method: "POST", body: JSON.stringify(answer) });
  }
})();
