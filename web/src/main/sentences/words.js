// The words of a text as every study feature numbers them.
const WORD = /[A-Za-z0-9\u00C0-\u024F]+(?:['\u2019][A-Za-z]+)*/g;

export function wordList(text) {
  return String(text ?? "").match(WORD) ?? [];
}
