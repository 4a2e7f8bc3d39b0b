// Glossary text to terms: one "source = target" per line; the separators are
// "=>", "→", "=" or a tab, the first one on the line counts, and white space
// around it is ignored. Lines without text on both sides are skipped.
const SEPARATOR = /\s*(=>|→|=|\t)\s*/;

export function parseGlossary(text) {
  const terms = [];
  for (const rawLine of String(text ?? "").split(/\r?\n/)) {
    const line = rawLine.trim();
    const match = SEPARATOR.exec(line);
    if (!match) continue;
    const source = line.slice(0, match.index).trim();
    const target = line.slice(match.index + match[0].length).trim();
    if (source !== "" && target !== "") terms.push({ source, target });
  }
  return terms;
}
