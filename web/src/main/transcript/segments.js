// The transcript's sentences as the page holds them, and the sentence that
// plays at a time.

const numberOr0 = (value) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

// The given segments with text, trimmed, as {start, end, text}, sorted by
// start; times that are not numbers read as 0.
export function cleanSegments(segments) {
  if (!Array.isArray(segments)) return [];
  return segments
    .filter((segment) => segment && typeof segment.text === "string" && segment.text.trim() !== "")
    .map((segment) => ({ start: numberOr0(segment.start), end: numberOr0(segment.end), text: segment.text.trim() }))
    .sort((a, b) => a.start - b.start);
}

// Finds the first sentence with start <= time < end (-1 for none) in
// logarithmic time, for the sentences as they are now (sorted by start):
// the first sentence whose end is after the time is found through the
// running maximum of the ends, then checked for its start.
export function sentenceFinder(sentences) {
  const starts = new Float64Array(sentences.length);
  const reach = new Float64Array(sentences.length);
  let most = -Infinity;
  sentences.forEach((sentence, i) => {
    starts[i] = sentence.start;
    most = Math.max(most, sentence.end);
    reach[i] = most;
  });
  return (time) => {
    const t = Number.isFinite(time) ? time : 0;
    let low = 0;
    let high = reach.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (reach[middle] > t) high = middle;
      else low = middle + 1;
    }
    return low < starts.length && starts[low] <= t ? low : -1;
  };
}
