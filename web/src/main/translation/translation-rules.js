// What the transcript translation and the translation card show, worked out
// without the page: the Japanese button, progress, failed lines and the
// selection checks. `t` is the page's text lookup.

export function japanese_button_label({ translating, hasJapanese, captionJa }, t) {
  if (translating) return t("訳すのを中止");
  if (hasJapanese) return t(captionJa ? "日本語訳を隠す" : "日本語訳を表示");
  return t("日本語訳");
}

// Percent of a "translate-texts://progress" event, 0 when total is 0.
export function progress_percent(done, total) {
  return total > 0 ? (done / total) * 100 : 0;
}

// The rows whose English has text but whose translation came back empty:
// the back end gave up on them after its retry.
export function failed_rows(sentences, lines) {
  const rows = [];
  sentences.forEach((sentence, i) => {
    const english = String(sentence?.text ?? "").trim();
    const japanese = String(lines?.[i] ?? "").trim();
    if (english !== "" && japanese === "") rows.push(i);
  });
  return rows;
}

// How a finished translate_texts answer ends for the user: "ready" with
// the failed rows, or "failed" when no line was translated (nothing is
// shown or written then).
export function translation_outcome(sentences, answer) {
  const lines = sentences.map((_, i) => String(answer?.[i] ?? ""));
  const failed = failed_rows(sentences, lines);
  const translated = lines.filter((line) => line.trim() !== "").length;
  return { lines, failed, kind: translated > 0 ? "ready" : "failed" };
}

// The cues of X.ja.srt: the sentences whose Japanese line (position i of
// the answer) is not blank, with the sentence's times.
export function japanese_cues(sentences, lines) {
  const cues = [];
  sentences.forEach((sentence, i) => {
    const text = String(lines[i] ?? "");
    if (text.trim() !== "") cues.push({ start: sentence.start, end: sentence.end, text });
  });
  return cues;
}

export function ready_message(failedCount, t) {
  return failedCount > 0
    ? t("日本語訳ができました（{0} 行は訳せませんでした）", failedCount)
    : t("日本語訳ができました");
}

const MIN_SELECTION = 2;
const MAX_SELECTION = 2000;
const CARD_SOURCE_LIMIT = 240;

// A selection is offered for translation when it has 2 to 2000 UTF-16 code
// units after trimming and at least one ASCII letter.
export function selection_can_translate(text) {
  const trimmed = String(text ?? "").trim();
  return trimmed.length >= MIN_SELECTION && trimmed.length <= MAX_SELECTION && /[A-Za-z]/.test(trimmed);
}

export function card_source_text(text) {
  return text.length > CARD_SOURCE_LIMIT ? `${text.slice(0, CARD_SOURCE_LIMIT)}…` : text;
}

const POPUP_MARGIN = 8;

// Top-left corner that keeps an element of this size inside the window.
export function popup_position(x, y, width, height, windowWidth, windowHeight) {
  return {
    left: Math.max(POPUP_MARGIN, Math.min(x, windowWidth - width - POPUP_MARGIN)),
    top: Math.max(POPUP_MARGIN, Math.min(y, windowHeight - height - POPUP_MARGIN)),
  };
}
