// The review tab's badge: the number of blanked sentences over all files.
import { blankedSentenceCount, currentBlanks } from "../transcript/index.js";

export function refreshReviewBadge() {
  const badge = document.querySelector("#audio-review-count");
  if (!badge) return;
  const count = blankedSentenceCount(currentBlanks());
  badge.textContent = String(count);
  badge.hidden = count === 0;
}
