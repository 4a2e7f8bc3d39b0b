// The glossary text of the translation settings: one term per line, a source
// and a target divided by "=>", "→", "=" or a tab. The first separator in the
// line divides it ("=>" before "=" at the same place); white space around the
// separator is dropped.
const TERM_LINE = /^([^]+?)\s*(=>|→|=|\t)\s*([^]+)$/u;

// Terms in line order, and the lines that hold text but no term, numbered
// from 1 as the user sees them, so that a page can say which lines are not
// used.
export function read_glossary_lines(text) {
  const terms = [];
  const rejected = [];
  const lines = typeof text === "string" ? text.split(/\r?\n/) : [];
  lines.forEach((raw, index) => {
    const line = raw.trim();
    if (line === "") return;
    const match = TERM_LINE.exec(line);
    const source = match?.[1].trim() ?? "";
    const target = match?.[3].trim() ?? "";
    if (source === "" || target === "") {
      rejected.push({ line: index + 1, text: line });
      return;
    }
    terms.push({ source, target });
  });
  return { terms, rejected };
}

export function parse_glossary_text(text) {
  return read_glossary_lines(text).terms;
}
