// The sentence study state of this page (one per window, in memory; the
// repeating mode and the keys are also stored).
export const sentenceStudy = {
  repeatingMode: false,
  // The sentence last started by the sentence repeat, -1 for none.
  repeated: -1,
  // The rate before a slow repeat began, null when none runs.
  earlierRate: null,
  // The pending end of a say-it-back pause: {timer} or null.
  pause: null,
  // The sentence after which repeating mode last paused, -1 for none.
  pausedAfter: -1,
  // A sentence to play once: {start, end} or null (dictation mode).
  playOnce: null,
  // A sentence to stop after one pass of its loop (the shadowing model), -1 for none.
  modelPlayOnce: -1,
  // The animation frame of the watcher, null when it does not run.
  frame: null,
};
