// The rules of stepping through a transcript sentence by sentence: where a
// sentence ends, how long it plays, which sentence a time falls in, where a
// step lands and how long the say-it-back pause lasts. Sentences are
// {start, end, text} sorted by start.

// Starts closer than this are one moment: the earlier sentence keeps its own end.
const NEXT_START_GAP = 0.05;
const MIN_SENTENCE_LENGTH = 0.3;
const MIN_RATE = 0.25;
const LOOP_START_TOLERANCE = 0.01;
const AT_TIME_TOLERANCE = 0.01;
// Going back later than this into a sentence first restarts it.
const RESTART_AFTER = 1.5;

export function effectiveRate(rate) {
  const value = typeof rate === "number" && Number.isFinite(rate) ? rate : 1;
  return Math.max(MIN_RATE, value);
}

export function sentenceEnd(sentences, index) {
  const sentence = sentences[index];
  const next = sentences[index + 1];
  if (next && next.start - sentence.start > NEXT_START_GAP) return next.start;
  return Math.max(sentence.end, sentence.start + MIN_SENTENCE_LENGTH);
}

export function sentenceLength(sentences, index) {
  return sentenceEnd(sentences, index) - sentences[index].start;
}

export function sentencePlayingTime(sentences, index, rate) {
  return sentenceLength(sentences, index) / effectiveRate(rate);
}

// The first sentence with start <= t < end, or -1.
export function sentenceCovering(sentences, t) {
  return sentences.findIndex((s) => s.start <= t && t < s.end);
}

// The last sentence whose start is at most t, or -1.
export function lastStartedAt(sentences, t) {
  let found = -1;
  sentences.forEach((s, i) => {
    if (s.start <= t) found = i;
  });
  return found;
}

// The sentence the keys act on when none repeats: the last one started by
// t (with a little slack), or the first.
export function sentenceAtTime(sentences, t) {
  return Math.max(0, lastStartedAt(sentences, t + AT_TIME_TOLERANCE));
}

// The sentence an active A-B loop repeats: the first whose start is A (within 0.01 s).
export function repeatingSentence(sentences, loop) {
  if (!loop) return -1;
  return sentences.findIndex((s) => Math.abs(s.start - loop.start) <= LOOP_START_TOLERANCE);
}

// The sentence a step of direction -1 or +1 goes to, from time t; repeating
// is the repeating sentence or -1.
export function stepTarget(sentences, t, repeating, direction) {
  const count = sentences.length;
  const current = sentenceCovering(sentences, t);
  let base = repeating >= 0 ? repeating : current;
  if (base === -1) {
    const previous = lastStartedAt(sentences, t);
    base = direction > 0 ? previous : previous + 1;
  }
  if (repeating < 0 && direction < 0 && current >= 0 && t - sentences[current].start > RESTART_AFTER) {
    return current;
  }
  return Math.min(count - 1, Math.max(0, base + direction));
}

// Seconds of the say-it-back pause after a sentence of the given length.
export function repeatingPauseSeconds(length, rate) {
  return Math.min(15, Math.max(1.5, (length / effectiveRate(rate)) * 1.2 + 0.5));
}

// One frame's look at a play-once window [start, end]: "drop" when the user
// moved away, "stop" at its end, else "wait".
export function playOnceCheck(window, t) {
  if (t < window.start - 0.3 || t > window.end + 0.5) return "drop";
  if (t >= window.end - 0.03) return "stop";
  return "wait";
}

// One frame's look in repeating mode (no loop active). Returns the new
// paused-after sentence and, when playback reached a sentence's end, the
// pause to make: {pausedAfter, pause: {index, at, length} | null}.
export function repeatingModeCheck(sentences, t, pausedAfter) {
  let after = pausedAfter;
  if (after >= 0 && (after >= sentences.length || t < sentences[after].start - 0.05)) after = -1;
  const index = lastStartedAt(sentences, t);
  if (index === -1 || index === after) return { pausedAfter: after, pause: null };
  const end = sentenceEnd(sentences, index);
  if (t >= end - 0.03 && t <= end + 0.4) {
    return { pausedAfter: index, pause: { index, at: end, length: end - sentences[index].start } };
  }
  return { pausedAfter: after, pause: null };
}

// One frame of the watcher, checked in this order: a play-once window (which
// ends the check while it waits, so no loop end or repeating pause fires
// inside it), then an active A-B loop, then repeating mode. Answers the
// play-once window and paused-after sentence to keep, and what to do:
// null, {kind: "stop", at} (end of the play-once window: pause, go back to
// its start), {kind: "loop-end"} or {kind: "pause", at, length}.
export function watcherFrame({ sentences, t, playOnce, loop, repeatedIsRepeating, repeatingMode, pausedAfter }) {
  let once = playOnce;
  if (once) {
    const verdict = playOnceCheck(once, t);
    if (verdict === "stop") return { playOnce: null, pausedAfter, action: { kind: "stop", at: once.start } };
    if (verdict === "wait") return { playOnce: once, pausedAfter, action: null };
    once = null;
  }
  if (loop) {
    const atEnd = repeatedIsRepeating && t >= loop.end - 0.03;
    return { playOnce: once, pausedAfter, action: atEnd ? { kind: "loop-end" } : null };
  }
  if (!repeatingMode) return { playOnce: once, pausedAfter, action: null };
  const check = repeatingModeCheck(sentences, t, pausedAfter);
  const action = check.pause ? { kind: "pause", at: check.pause.at, length: check.pause.length } : null;
  return { playOnce: once, pausedAfter: check.pausedAfter, action };
}
