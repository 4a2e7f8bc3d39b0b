// The word numbering every study feature shares: a word is a run of ASCII
// letters and digits or Latin letters with accents (U+00C0–U+024F), with any
// number of apostrophe groups after it ("don't", "rock'n'roll"). U.S. is two
// words, e-mail too. Stored word indexes are indexes into this list.
const WORD = /[A-Za-z0-9\u00C0-\u024F]+(?:['\u2019][A-Za-z]+)*/g;

// The text as pieces in order: {kind: "word", text, index} and
// {kind: "separator", text} for the stretches between (and around) words.
export function tokenizeWords(text) {
  const source = String(text ?? "");
  const pieces = [];
  let at = 0;
  let index = 0;
  for (const match of source.matchAll(WORD)) {
    if (match.index > at) pieces.push({ kind: "separator", text: source.slice(at, match.index) });
    pieces.push({ kind: "word", text: match[0], index: index++ });
    at = match.index + match[0].length;
  }
  if (at < source.length) pieces.push({ kind: "separator", text: source.slice(at) });
  return pieces;
}

export function wordList(text) {
  return String(text ?? "").match(WORD) ?? [];
}
