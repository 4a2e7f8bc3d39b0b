// Draws the goal panel's bar chart as SVG: one bar per day, week or month
// with its value above, its label below and the goal line across it.
import { barView } from "./goal-rules.js";

const SVG = "http://www.w3.org/2000/svg";
const MIN_SLOT = 30;
const MAX_BAR_WIDTH = 34;
const PLOT_TOP = 18;
const PLOT_HEIGHT = 90;
const LABEL_SPACE = 20;
const MIN_BAR_PX = 2;

function svg(tag, attributes = {}, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

export function drawGoalChart(container, bars, scale, goalMinutes, label, t) {
  // Drawn at the container's own width, one pixel per unit, so that texts
  // keep their size whatever the window's width.
  const width = Math.max(bars.length * MIN_SLOT, Math.floor(container.clientWidth) || 0);
  const slot = width / bars.length;
  const barWidth = Math.min(MAX_BAR_WIDTH, slot * 0.6);
  const height = PLOT_TOP + PLOT_HEIGHT + LABEL_SPACE;
  const root = svg("svg", { viewBox: `0 0 ${width} ${height}`, width, height, class: "study-goal-svg", "aria-hidden": "true" });
  const baseline = PLOT_TOP + PLOT_HEIGHT;
  root.append(svg("line", { x1: 0, x2: width, y1: baseline, y2: baseline, class: "study-bar-axis" }));
  bars.forEach((bar, index) => {
    const view = barView(bar, scale, goalMinutes, t);
    const classes = ["study-bar"];
    if (view.current) classes.push("is-current");
    if (view.achieved) classes.push("is-achieved");
    if (view.empty) classes.push("is-empty");
    const group = svg("g", { class: classes.join(" ") });
    group.append(svg("title", {}, view.tooltip));
    const x = index * slot + (slot - barWidth) / 2;
    const centre = index * slot + slot / 2;
    const fill = view.fillPercent === null ? MIN_BAR_PX : (view.fillPercent / 100) * PLOT_HEIGHT;
    group.append(svg("rect", { x, y: baseline - fill, width: barWidth, height: fill, rx: 3, class: "study-bar-fill" }));
    if (view.goalPercent !== null) {
      const y = baseline - (view.goalPercent / 100) * PLOT_HEIGHT;
      group.append(svg("line", { x1: x - 4, x2: x + barWidth + 4, y1: y, y2: y, class: "study-bar-goal" }));
    }
    const valueY = Math.max(11, baseline - fill - 5);
    group.append(svg("text", { x: centre, y: valueY, class: "study-bar-value" }, view.valueText));
    group.append(svg("text", { x: centre, y: height - 5, class: "study-bar-label" }, bar.label));
    root.append(group);
  });
  container.setAttribute("aria-label", label);
  container.replaceChildren(root);
}
