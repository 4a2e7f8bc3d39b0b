// The glossary text of the translation settings: one term per line, a source
// and a target divided by "=>", "→", "=" or a tab. The first separator in the
// line divides it ("=>" before "=" at the same place); white space around the
// separator is dropped.
const TERM_LINE = /^([^]+?)\s*(=>|→|=|\t)\s*([^]+)$/u;

// Terms in line order; blank lines and lines without a source and a target
// are skipped.
export function parse_glossary_text(text) {
  const terms = [];
  const lines = typeof text === "string" ? text.split(/\r?\n/) : [];
  for (const raw of lines) {
    const match = TERM_LINE.exec(raw.trim());
    const source = match?.[1].trim() ?? "";
    const target = match?.[3].trim() ?? "";
    if (source !== "" && target !== "") terms.push({ source, target });
  }
  return terms;
}
