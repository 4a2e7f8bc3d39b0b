// The review tab of the audio stage: its button switches between the review
// and the list; the other tabs leave it.
import { requireElement } from "../dom.js";
import { renderReviewList } from "./review.js";

let panels = null;
let panel = null;
let button = null;

export function showReview(show) {
  panel.hidden = !show;
  panels.classList.toggle("is-overlay-review", show);
  button.classList.toggle("is-active", show);
  button.setAttribute("aria-selected", String(show));
  if (show) renderReviewList();
}

export function initReviewTab() {
  panels = requireElement(".audio-stage-panels");
  panel = requireElement("#audio-review-panel");
  button = requireElement("#audio-review-button");
  button.addEventListener("click", () => showReview(panel.hidden));
  for (const tab of ["#audio-list-button", "#audio-history-button", "#audio-goal-button"]) {
    requireElement(tab).addEventListener("click", () => showReview(false));
  }
}
