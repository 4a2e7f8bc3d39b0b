// The review tab of the audio stage: its button switches between the review
// and the list; the other tabs leave it.
import { showAudioPanel } from "../browser/history-panel.js";
import { requireElement } from "../dom.js";
import { renderReviewList } from "./review.js";

const OTHER_TABS = ["#audio-list-button", "#audio-history-button", "#audio-goal-button"];

let panels = null;
let panel = null;
let button = null;

function showReview(show) {
  panel.hidden = !show;
  panels.classList.toggle("is-overlay-review", show);
  button.classList.toggle("is-active", show);
  button.setAttribute("aria-selected", String(show));
  if (!show) return;
  for (const selector of OTHER_TABS) {
    const tab = requireElement(selector);
    tab.classList.remove("is-active");
    tab.setAttribute("aria-selected", "false");
  }
  renderReviewList();
}

export function initReviewTab() {
  panels = requireElement(".audio-stage-panels");
  panel = requireElement("#audio-review-panel");
  button = requireElement("#audio-review-button");
  button.addEventListener("click", () => {
    if (panel.hidden) {
      showReview(true);
      return;
    }
    showReview(false);
    showAudioPanel("list");
  });
  for (const selector of OTHER_TABS) requireElement(selector).addEventListener("click", () => showReview(false));
}
