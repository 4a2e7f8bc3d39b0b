// Draws the goal panel's bar chart as SVG: one bar per day, week or month
// with its value above, its label below and the goal line across it. The
// chart is redrawn on every counted second while the panel is open, so the
// nodes are kept and only the attributes and texts that changed are set; the
// whole chart is built again when its width, its number of bars or the goal
// line's presence change. Its width comes from a ResizeObserver, never from a
// read of the layout, so showing the panel forces no layout in the middle of
// the page's script.
import { barView } from "./goal-rules.js";

const SVG = "http://www.w3.org/2000/svg";
const MIN_SLOT = 30;
const MAX_BAR_WIDTH = 34;
const PLOT_TOP = 18;
const PLOT_HEIGHT = 90;
const LABEL_SPACE = 20;
const MIN_BAR_PX = 2;
const HEIGHT = PLOT_TOP + PLOT_HEIGHT + LABEL_SPACE;
const BASELINE = PLOT_TOP + PLOT_HEIGHT;

function svg(tag, attributes = {}, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

// What one bar shows, as attribute values. Heights are kept to half pixels,
// so that a second more changes the drawing only when it shows.
export function barShape(bar, scale, goalMinutes, t) {
  const view = barView(bar, scale, goalMinutes, t);
  const classes = ["study-bar"];
  if (view.current) classes.push("is-current");
  if (view.achieved) classes.push("is-achieved");
  if (view.empty) classes.push("is-empty");
  const fill = view.fillPercent === null ? MIN_BAR_PX : Math.round((view.fillPercent / 100) * PLOT_HEIGHT * 2) / 2;
  return {
    className: classes.join(" "),
    tooltip: view.tooltip,
    fillY: BASELINE - fill,
    fill,
    goalY: view.goalPercent === null ? null : BASELINE - (view.goalPercent / 100) * PLOT_HEIGHT,
    valueY: Math.max(11, BASELINE - fill - 5),
    valueText: view.valueText,
    label: bar.label,
  };
}

function buildBar(shape, index, slot, barWidth) {
  const x = index * slot + (slot - barWidth) / 2;
  const centre = index * slot + slot / 2;
  const nodes = {
    group: svg("g", { class: shape.className }),
    title: svg("title", {}, shape.tooltip),
    fill: svg("rect", { x, y: shape.fillY, width: barWidth, height: shape.fill, rx: 3, class: "study-bar-fill" }),
    goal: shape.goalY === null ? null : svg("line", { x1: x - 4, x2: x + barWidth + 4, y1: shape.goalY, y2: shape.goalY, class: "study-bar-goal" }),
    value: svg("text", { x: centre, y: shape.valueY, class: "study-bar-value" }, shape.valueText),
    label: svg("text", { x: centre, y: HEIGHT - 5, class: "study-bar-label" }, shape.label),
  };
  nodes.group.append(...[nodes.title, nodes.fill, nodes.goal, nodes.value, nodes.label].filter(Boolean));
  return nodes;
}

function updateBar(nodes, before, shape) {
  if (before.className !== shape.className) nodes.group.setAttribute("class", shape.className);
  if (before.tooltip !== shape.tooltip) nodes.title.textContent = shape.tooltip;
  if (before.fill !== shape.fill) {
    nodes.fill.setAttribute("y", String(shape.fillY));
    nodes.fill.setAttribute("height", String(shape.fill));
  }
  if (before.goalY !== shape.goalY) {
    nodes.goal.setAttribute("y1", String(shape.goalY));
    nodes.goal.setAttribute("y2", String(shape.goalY));
  }
  if (before.valueY !== shape.valueY) nodes.value.setAttribute("y", String(shape.valueY));
  if (before.valueText !== shape.valueText) nodes.value.textContent = shape.valueText;
  if (before.label !== shape.label) nodes.label.textContent = shape.label;
}

export function createGoalChart(container) {
  // The container's width as last laid out; 0 until it has been shown.
  let width = 0;
  let drawn = null;
  let lastDraw = null;

  function draw(bars, scale, goalMinutes, label, t) {
    lastDraw = [bars, scale, goalMinutes, label, t];
    // Drawn at the container's own width, one pixel per unit, so that texts
    // keep their size whatever the window's width.
    const drawWidth = Math.max(bars.length * MIN_SLOT, width);
    const shapes = bars.map((bar) => barShape(bar, scale, goalMinutes, t));
    const hasGoal = goalMinutes > 0;
    if (drawn === null || drawn.root.parentNode !== container || drawn.width !== drawWidth || drawn.shapes.length !== shapes.length || drawn.hasGoal !== hasGoal) {
      const slot = drawWidth / bars.length;
      const barWidth = Math.min(MAX_BAR_WIDTH, slot * 0.6);
      const root = svg("svg", { viewBox: `0 0 ${drawWidth} ${HEIGHT}`, width: drawWidth, height: HEIGHT, class: "study-goal-svg", "aria-hidden": "true" });
      root.append(svg("line", { x1: 0, x2: drawWidth, y1: BASELINE, y2: BASELINE, class: "study-bar-axis" }));
      const nodes = shapes.map((shape, index) => buildBar(shape, index, slot, barWidth));
      root.append(...nodes.map((bar) => bar.group));
      container.replaceChildren(root);
      drawn = { root, width: drawWidth, hasGoal, shapes, nodes };
    } else {
      shapes.forEach((shape, index) => updateBar(drawn.nodes[index], drawn.shapes[index], shape));
      drawn.shapes = shapes;
    }
    if (container.getAttribute("aria-label") !== label) container.setAttribute("aria-label", label);
  }

  // Reported after the frame's layout and before its paint: a first showing
  // or a new width redraws the chart within the same frame. A hidden
  // container reports no width and keeps the chart as it is.
  new ResizeObserver((entries) => {
    const seen = Math.floor(entries[entries.length - 1].contentRect.width);
    if (seen === 0 || seen === width) return;
    width = seen;
    if (lastDraw !== null) draw(...lastDraw);
  }).observe(container);

  return { draw };
}
