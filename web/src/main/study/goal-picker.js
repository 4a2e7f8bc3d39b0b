// The goal picker: a button and a list box of 0 ("None") and 5..300 minutes,
// driven by pointer and keys.
import { translateText } from "../../i18n/index.js";
import { requireElement } from "../dom.js";
import { goalOptions, minutesText } from "./goal-rules.js";

const LIST_MIN = 120;
const LIST_MAX = 320;
const ROOM_BELOW = 200;
const PAGE_STEP = 6;
const LIST_GAP = 4;

let button = null;
let valueText = null;
let list = null;
let options = [];
let active = 0;
let current = 0;
let choose = () => {};

export const goalText = (minutes) => (minutes > 0 ? minutesText(minutes, translateText) : translateText("なし"));

function setActive(index) {
  active = Math.max(0, Math.min(options.length - 1, index));
  options.forEach((option, i) => option.classList.toggle("is-active", i === active));
  list.setAttribute("aria-activedescendant", options[active].id);
  // Scrolls the list alone (scrollIntoView could move the panel behind it).
  const option = options[active];
  if (option.offsetTop < list.scrollTop) list.scrollTop = option.offsetTop;
  else if (option.offsetTop + option.offsetHeight > list.scrollTop + list.clientHeight) {
    list.scrollTop = option.offsetTop + option.offsetHeight - list.clientHeight;
  }
}

// The list is placed against the window, not inside the goal panel, which
// scrolls and would cut it to its own height.
function place() {
  const rect = button.getBoundingClientRect();
  const below = window.innerHeight - rect.bottom;
  const above = rect.top;
  const upward = below < ROOM_BELOW && above > below;
  const height = Math.max(LIST_MIN, Math.min(LIST_MAX, (upward ? above : below) - 12));
  list.style.maxHeight = `${height}px`;
  list.style.left = `${rect.left}px`;
  list.style.top = upward ? "auto" : `${rect.bottom + LIST_GAP}px`;
  list.style.bottom = upward ? `${window.innerHeight - rect.top + LIST_GAP}px` : "auto";
  list.classList.toggle("is-upward", upward);
}

export function openGoalPicker() {
  if (!list.hidden) return;
  list.hidden = false;
  button.setAttribute("aria-expanded", "true");
  place();
  setActive(goalOptions().indexOf(current));
  list.focus();
}

export function closeGoalPicker(focusButton = false) {
  if (list.hidden) return;
  list.hidden = true;
  button.setAttribute("aria-expanded", "false");
  if (focusButton) button.focus();
}

function pick(index) {
  closeGoalPicker(true);
  choose(Number(options[index].dataset.value));
}

export function showGoalChoice(minutes) {
  current = minutes;
  valueText.textContent = goalText(minutes);
  options.forEach((option) => option.setAttribute("aria-selected", String(Number(option.dataset.value) === minutes)));
}

// A key the list takes stops here: the window's key handler would
// otherwise also step the sentences or toggle playback with it. Tab moves
// the focus on as usual.
function onListKey(event) {
  const moves = { ArrowDown: active + 1, ArrowUp: active - 1, PageDown: active + PAGE_STEP, PageUp: active - PAGE_STEP, Home: 0, End: options.length - 1 };
  if (event.key === "Tab") {
    closeGoalPicker(false);
    return;
  }
  if (event.key in moves) setActive(moves[event.key]);
  else if (event.key === "Enter" || event.key === " ") pick(active);
  else if (event.key === "Escape") closeGoalPicker(true);
  else return;
  event.preventDefault();
  event.stopPropagation();
}

export function initGoalPicker(onChoose) {
  choose = onChoose;
  button = requireElement("#study-goal-picker-button");
  valueText = requireElement("#study-goal-picker-value");
  list = requireElement("#study-goal-picker-list");
  options = goalOptions().map((minutes, index) => {
    const option = document.createElement("li");
    option.id = `study-goal-option-${minutes}`;
    option.className = "study-goal-option";
    option.setAttribute("role", "option");
    option.dataset.value = String(minutes);
    option.textContent = goalText(minutes);
    option.addEventListener("pointermove", () => {
      if (active !== index) setActive(index);
    });
    option.addEventListener("click", () => pick(index));
    return option;
  });
  list.replaceChildren(...options);
  button.addEventListener("click", () => (list.hidden ? openGoalPicker() : closeGoalPicker()));
  // Down and Up open the list and stop here, as the list's own keys do.
  button.addEventListener("keydown", (event) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      event.stopPropagation();
      openGoalPicker();
    }
  });
  list.addEventListener("keydown", onListKey);
  document.addEventListener("pointerdown", (event) => {
    if (!list.hidden && !list.contains(event.target) && !button.contains(event.target)) closeGoalPicker();
  });
  window.addEventListener("resize", () => closeGoalPicker());
  // A scroll of the panel under the open list would leave it behind.
  button.closest(".audio-goal-panel")?.addEventListener("scroll", () => closeGoalPicker());
}
