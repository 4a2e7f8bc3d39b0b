// The mark of a word span after a dictation check: ok when every word it
// holds was matched.
export function dictationMarkClass(flags, indexes) {
  return indexes.every((index) => flags[index] === true) ? "is-dict-ok" : "is-dict-miss";
}
