// The playback state of this page (one per window, in memory only).
import { isLoopActive } from "./playback-rules.js";

export const playback = {
  // The selected rate, a member of the rate list.
  rate: 1,
  reversing: false,
  // Display-frame time of the previous reverse step, 0 for none.
  lastReverseFrame: 0,
  // Loop of the whole medium; mirrors the element's loop attribute.
  loopAll: false,
  loopStart: null,
  loopEnd: null,
  // A pointer is held on a seek bar.
  seeking: false,
  // The pointer held on the eight-row bar, or null.
  rowsPointerId: null,
  // The last non-zero volume, given back by unmute.
  lastVolume: 1,
};

export function activeLoop() {
  return isLoopActive(playback.loopStart, playback.loopEnd)
    ? { start: playback.loopStart, end: playback.loopEnd }
    : null;
}
