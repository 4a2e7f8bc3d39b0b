// The study panel's rules as pure functions: caption language, list rows and
// tokens, the active and repeated rows, the translation batches and cache,
// saved words, shortcut keys and the goal badge. No DOM, no storage.
import { minutesText } from "../main/study/goal-rules.js";

export const TRANSLATION_CACHE_LIMIT = 20;
export const TRANSLATION_BATCH = 6;
export const PLAYING_REPORT_MS = 3000;
export const ACTIVE_ROW_SLACK = 0.05;
export const SHORTEST_LOOP = 0.3;

// Caption language as the panel uses it: lower case, cut at "-" or "_",
// letters a to z only; "en" when nothing is left.
export function captionLanguage(code) {
  const head = String(code ?? "").toLowerCase().split(/[-_]/)[0];
  const letters = head.replace(/[^a-z]/g, "");
  return letters || "en";
}

export function cueTimeText(seconds) {
  const whole = Math.max(0, Math.floor(Number(seconds) || 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, "0");
  if (hours > 0) return `${hours}:${String(minutes).padStart(2, "0")}:${rest}`;
  return `${minutes}:${rest}`;
}

// Runs that begin with a letter, mark or digit and go on with letters, marks,
// digits, apostrophes and hyphens are words; the rest stays between them.
const FALLBACK_WORD = /[\p{L}\p{M}\p{N}][\p{L}\p{M}\p{N}'’-]*/gu;

export function fallbackTokens(text) {
  const tokens = [];
  let at = 0;
  for (const match of text.matchAll(FALLBACK_WORD)) {
    if (match.index > at) tokens.push({ text: text.slice(at, match.index), word: false });
    tokens.push({ text: match[0], word: true });
    at = match.index + match[0].length;
  }
  if (at < text.length) tokens.push({ text: text.slice(at), word: false });
  return tokens;
}

// Tokens from an Intl.Segmenter's segments (word granularity).
export function segmentTokens(segments) {
  return [...segments].map((segment) => ({ text: segment.segment, word: segment.isWordLike === true }));
}

// The last cue whose start is at most time + 0.05 s; none before the first
// cue and none once the last cue has ended.
export function activeRowAt(cues, time) {
  let found = -1;
  for (let i = 0; i < cues.length; i += 1) {
    if (cues[i].start <= time + ACTIVE_ROW_SLACK) found = i;
    else break;
  }
  if (found < 0) return null;
  if (found === cues.length - 1 && time >= cues[found].end) return null;
  return found;
}

export function repeatRange(cues, index) {
  const cue = cues[index];
  const next = cues[index + 1];
  let end = next ? next.start : cue.end;
  if (!(end > cue.start + ACTIVE_ROW_SLACK)) end = Math.max(cue.end, cue.start + SHORTEST_LOOP);
  return { start: cue.start, end };
}

// The row the previous/next/replay shortcuts start from.
export function navigationRow({ cues, repeatingRow, activeRow, time }) {
  if (repeatingRow != null) return repeatingRow;
  if (activeRow != null) return activeRow;
  if (cues.length === 0) return null;
  if (time < cues[0].start) return null;
  return cues.length - 1;
}

// The row an action goes to, or null when it leaves the list.
export function navigationTarget(action, current, count) {
  let target;
  if (action === "prev") target = Math.max(0, (current ?? 0) - 1);
  else if (action === "next") target = current == null ? 0 : current + 1;
  else target = Math.max(0, current ?? 0);
  return target >= 0 && target < count ? target : null;
}

// The next batch of empty slots: from `from` to the end, else from the top,
// extended over the following empty slots up to six lines.
export function nextBatch(slots, from) {
  const start = Math.min(Math.max(0, from), slots.length);
  let first = slots.findIndex((slot, i) => i >= start && !slot);
  if (first < 0) first = slots.findIndex((slot, i) => i < start && !slot);
  if (first < 0) return [];
  const batch = [first];
  for (let i = first + 1; i < slots.length && batch.length < TRANSLATION_BATCH && !slots[i]; i += 1) batch.push(i);
  return batch;
}

export function translateButtonState({ translating, cueCount, slots, showTranslations }) {
  const disabled = translating || cueCount === 0;
  if (translating) return { disabled, text: "訳しています…" };
  if (!slots) return { disabled, text: "日本語に訳す" };
  if (slots.every((slot) => !!slot)) return { disabled, text: showTranslations ? "日本語訳を隠す" : "日本語訳を表示" };
  return { disabled, text: "続きを訳す" };
}

export function translationCacheKey(videoId, lang, cues) {
  return `${videoId}|${lang}|${cues.length}|${cues.length > 0 ? cues[0].start : 0}`;
}

export function parseTranslationCache(text) {
  try {
    const value = JSON.parse(text ?? "");
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

// The cached slots for `key`, only when they fit the cues one to one.
export function cachedTranslations(entries, key, cueCount) {
  const entry = entries.find((item) => item && item.key === key);
  if (!entry || !Array.isArray(entry.ja) || entry.ja.length !== cueCount) return null;
  return entry.ja.map((text) => (typeof text === "string" ? text : ""));
}

export function withTranslationsStored(entries, key, slots) {
  const kept = entries.filter((item) => !(item && item.key === key));
  return [{ key, ja: slots.map((slot) => slot || "") }, ...kept].slice(0, TRANSLATION_CACHE_LIMIT);
}

export function parseSavedWords(text) {
  try {
    const value = JSON.parse(text ?? "");
    return Array.isArray(value) ? value.filter((item) => item && typeof item === "object") : [];
  } catch {
    return [];
  }
}

function sameSavedWord(item, lang, word) {
  return item.lang === lang && String(item.word ?? "").toLocaleLowerCase() === word.toLocaleLowerCase();
}

export function isWordSaved(words, lang, word) {
  return words.some((item) => sameSavedWord(item, lang, word));
}

export function withWordSaved(words, saved) {
  return [saved, ...words.filter((item) => !sameSavedWord(item, saved.lang, saved.word))];
}

// The word looked up for a token: trimmed, and for English captions without
// a final possessive "'s".
export function lookupWord(tokenText, lang) {
  const word = String(tokenText ?? "").trim();
  return lang === "en" ? word.replace(/['’][sS]$/, "") : word;
}

export const SHORTCUT_ACTIONS = ["prev", "next", "repeat", "replay", "toggle", "translate"];
export const SHORTCUT_LABELS = {
  prev: "前の文へ",
  next: "次の文へ",
  repeat: "今の文をリピート（もう一度で解除）",
  replay: "今の文を最初から",
  toggle: "再生 / 一時停止",
  translate: "日本語訳の表示 / 非表示",
};
export const DEFAULT_SHORTCUTS = Object.freeze({ prev: "a", next: "d", replay: "s", repeat: "r" });

export function parseShortcuts(text) {
  if (text == null) return { ...DEFAULT_SHORTCUTS };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_SHORTCUTS };
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_SHORTCUTS };
  const shortcuts = {};
  for (const action of SHORTCUT_ACTIONS) {
    if (typeof value[action] === "string" && value[action] !== "") shortcuts[action] = value[action];
  }
  return shortcuts;
}

// The map after giving `key` to `action` alone; a null key unassigns it.
export function withShortcut(shortcuts, action, key) {
  const next = {};
  for (const [other, bound] of Object.entries(shortcuts)) {
    if (other !== action && bound !== key) next[other] = bound;
  }
  if (key) next[action] = key;
  return next;
}

export function shortcutKeys(shortcuts) {
  return SHORTCUT_ACTIONS.filter((action) => shortcuts[action]).map((action) => shortcuts[action]);
}

export function actionForKey(shortcuts, key) {
  return SHORTCUT_ACTIONS.find((action) => shortcuts[action] === key) ?? null;
}

const IGNORED_KEYS = new Set(["Unidentified", "Dead", "Process", "Shift", "Control", "Alt", "Meta"]);

// A key event's key as stored, or null for keys that are never bound.
export function keyName(key) {
  if (typeof key !== "string" || key === "" || IGNORED_KEYS.has(key)) return null;
  return [...key].length === 1 ? key.toLowerCase() : key;
}

const SHOWN_KEYS = { " ": "Space", ArrowLeft: "←", ArrowRight: "→", ArrowUp: "↑", ArrowDown: "↓" };

export function keyLabel(name) {
  if (Object.hasOwn(SHOWN_KEYS, name)) return SHOWN_KEYS[name];
  return [...name].length === 1 ? name.toUpperCase() : name;
}

export function isPlayingReport(report, now) {
  return !!report && report.playing && now - report.at < PLAYING_REPORT_MS;
}

// The badge's text and state, or null when no goal is set. `t` is the page's
// translateText.
export function goalBadge(goalMinutes, todaySeconds, t) {
  if (!(goalMinutes > 0)) return null;
  const progress = t("{0}分 / {1}", Math.floor(todaySeconds / 60), minutesText(goalMinutes, t));
  const achieved = todaySeconds >= goalMinutes * 60;
  return { text: achieved ? t("{0} 達成", progress) : progress, achieved };
}

// Where the word pop-up goes: under the token, or above it when it would end
// within 8 px of the window's bottom; kept 8 px from the window's edges.
export function popupPlace(token, popup, viewport) {
  const MARGIN = 8;
  const GAP = 6;
  const left = Math.max(MARGIN, Math.min(token.left, viewport.width - popup.width - MARGIN));
  let top = token.bottom + GAP;
  if (top + popup.height > viewport.height - MARGIN) top = Math.max(MARGIN, token.top - GAP - popup.height);
  return { left, top };
}
