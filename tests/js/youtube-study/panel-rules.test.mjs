// The study panel's rules: caption language, rows, loops, navigation,
// translation batches and cache, saved words, shortcut keys and the badge.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  activeRowAt,
  cachedTranslations,
  captionLanguage,
  cueTimeText,
  fallbackTokens,
  goalBadge,
  isPlayingReport,
  keyLabel,
  keyName,
  lookupWord,
  navigationRow,
  navigationTarget,
  nextBatch,
  parseShortcuts,
  popupPlace,
  repeatRange,
  shortcutKeys,
  translateButtonState,
  translationCacheKey,
  withShortcut,
  withTranslationsStored,
  withWordSaved,
  isWordSaved,
} from "../../../web/src/youtube-study/panel-rules.js";
import { fillPlaceholders } from "../../../web/src/i18n/i18n.js";

const t = (key, ...args) => fillPlaceholders(key, args);
const cues = [
  { start: 1, end: 3, text: "one" },
  { start: 3, end: 5, text: "two" },
  { start: 6, end: 8, text: "three" },
];

test("caption language is the primary subtag in letters, else en", () => {
  for (const [code, expected] of [["en-US", "en"], ["ja", "ja"], ["PT_br", "pt"], ["", "en"], [null, "en"], ["a.sr", "asr"], ["123", "en"], ["zh-Hans", "zh"]]) {
    assert.equal(captionLanguage(code), expected, String(code));
  }
});

test("cue start times are M:SS below an hour and H:MM:SS from one hour, floored", () => {
  for (const [seconds, expected] of [[0, "0:00"], [59.9, "0:59"], [61, "1:01"], [3599.99, "59:59"], [3600, "1:00:00"], [3725.5, "1:02:05"]]) {
    assert.equal(cueTimeText(seconds), expected);
  }
});

test("without a segmenter words run over apostrophes and hyphens and the rest stays text", () => {
  assert.deepEqual(fallbackTokens("Let's go, well-known ‘x’!"), [
    { text: "Let's", word: true },
    { text: " ", word: false },
    { text: "go", word: true },
    { text: ", ", word: false },
    { text: "well-known", word: true },
    { text: " ‘", word: false },
    { text: "x’", word: true },
    { text: "!", word: false },
  ]);
  assert.deepEqual(fallbackTokens("<b>x</b>").map((token) => token.text).join(""), "<b>x</b>");
});

test("the active row is the last started cue, none before the first and after the last ends", () => {
  for (const [time, expected] of [[0, null], [0.96, 0], [2.9, 0], [2.95, 1], [5.5, 1], [7, 2], [7.99, 2], [8, null]]) {
    assert.equal(activeRowAt(cues, time), expected, `at ${time}`);
  }
  assert.equal(activeRowAt([], 3), null);
});

test("a repeated row ends at the next start, with a short last cue lasting at least 0.3 s", () => {
  assert.deepEqual(repeatRange(cues, 0), { start: 1, end: 3 });
  assert.deepEqual(repeatRange(cues, 2), { start: 6, end: 8 });
  const close = [{ start: 10, end: 10.1, text: "a" }, { start: 10.02, end: 10.05, text: "b" }];
  assert.deepEqual(repeatRange(close, 0), { start: 10, end: 10.3 });
  assert.deepEqual(repeatRange(close, 1), { start: 10.02, end: 10.32 });
});

test("shortcut navigation: next on the last row does nothing, prev on the first replays it", () => {
  const row = (state) => navigationRow({ cues, repeatingRow: null, activeRow: null, time: 0, ...state });
  assert.equal(row({ repeatingRow: 1, activeRow: 2 }), 1);
  assert.equal(row({ activeRow: 2 }), 2);
  assert.equal(row({ time: 0.5 }), null);
  assert.equal(row({ time: 9 }), 2);
  assert.equal(navigationTarget("next", 2, 3), null);
  assert.equal(navigationTarget("prev", 0, 3), 0);
  assert.equal(navigationTarget("prev", 2, 3), 1);
  assert.equal(navigationTarget("replay", 1, 3), 1);
  assert.equal(navigationTarget("next", null, 3), 0);
  assert.equal(navigationTarget("replay", null, 0), null);
});

test("batches start where the user looks, wrap to the top and hold at most six empty slots", () => {
  const slots = ["a", "", "", "b", "", "", "", "", "", "", ""];
  assert.deepEqual(nextBatch(slots, 0), [1, 2]);
  assert.deepEqual(nextBatch(slots, 3), [4, 5, 6, 7, 8, 9]);
  assert.deepEqual(nextBatch(["", "", "x", "x"], 3), [0, 1]);
  assert.deepEqual(nextBatch(["x", "x"], 0), []);
});

test("the translate button names what pressing it does", () => {
  const state = (over) => translateButtonState({ translating: false, cueCount: 2, slots: null, showTranslations: true, ...over });
  assert.deepEqual(state({}), { disabled: false, text: "日本語に訳す" });
  assert.deepEqual(state({ cueCount: 0 }), { disabled: true, text: "日本語に訳す" });
  assert.deepEqual(state({ translating: true, slots: ["", ""] }), { disabled: true, text: "訳しています…" });
  assert.deepEqual(state({ slots: ["a", ""] }), { disabled: false, text: "続きを訳す" });
  assert.deepEqual(state({ slots: ["a", "b"] }), { disabled: false, text: "日本語訳を隠す" });
  assert.deepEqual(state({ slots: ["a", "b"], showTranslations: false }), { disabled: false, text: "日本語訳を表示" });
});

test("cached translations are reused only for the same track with the same cue count", () => {
  const key = translationCacheKey("vid", "en-US", cues);
  assert.equal(key, "vid|en-US|3|1");
  assert.equal(translationCacheKey("vid", "", []), "vid||0|0");
  let entries = withTranslationsStored([], key, ["一", "", "三"]);
  assert.deepEqual(cachedTranslations(entries, key, 3), ["一", "", "三"]);
  assert.equal(cachedTranslations(entries, key, 4), null);
  assert.equal(cachedTranslations(entries, translationCacheKey("vid", "en-US", cues.slice(1)), 2), null);
  for (let i = 0; i < 25; i += 1) entries = withTranslationsStored(entries, `k${i}`, ["x"]);
  assert.equal(entries.length, 20);
  assert.equal(entries[0].key, "k24");
  entries = withTranslationsStored(entries, "k10", ["y"]);
  assert.equal(entries.filter((entry) => entry.key === "k10").length, 1);
  assert.deepEqual(entries[0], { key: "k10", ja: ["y"] });
});

test("a saved word replaces the same word of the same language only", () => {
  const word = (w, lang, savedAt) => ({ word: w, lang, savedAt });
  let words = withWordSaved([], word("Run", "en", 1));
  words = withWordSaved(words, word("run", "fr", 2));
  words = withWordSaved(words, word("RUN", "en", 3));
  assert.deepEqual(words.map((item) => [item.word, item.lang]), [["RUN", "en"], ["run", "fr"]]);
  assert.equal(isWordSaved(words, "en", "run"), true);
  assert.equal(isWordSaved(words, "de", "run"), false);
});

test("English tokens lose a final possessive, other languages keep the token", () => {
  assert.equal(lookupWord(" Let's ", "en"), "Let");
  assert.equal(lookupWord("teacher’S", "en"), "teacher");
  assert.equal(lookupWord("it's", "fr"), "it's");
  assert.equal(lookupWord("  ", "en"), "");
});

test("stored shortcuts: defaults when missing or unreadable, {} unassigns every action", () => {
  const defaults = { prev: "a", next: "d", replay: "s", repeat: "r" };
  assert.deepEqual(parseShortcuts(null), defaults);
  assert.deepEqual(parseShortcuts("{oops"), defaults);
  assert.deepEqual(parseShortcuts("[]"), defaults);
  assert.deepEqual(parseShortcuts("{}"), {});
  assert.deepEqual(parseShortcuts('{"toggle":" ","prev":"","next":5,"other":"x"}'), { toggle: " " });
});

test("a key goes to one action only and keys are sent in action order", () => {
  const shortcuts = withShortcut({ prev: "a", next: "d", replay: "s", repeat: "r" }, "next", "a");
  assert.deepEqual(shortcuts, { next: "a", replay: "s", repeat: "r" });
  assert.deepEqual(withShortcut(shortcuts, "repeat", null), { next: "a", replay: "s" });
  assert.deepEqual(shortcutKeys({ toggle: " ", prev: "q", repeat: "r" }), ["q", "r", " "]);
});

test("key names ignore modifiers and dead keys; labels show arrows, space and capitals", () => {
  for (const [key, expected] of [["A", "a"], ["ArrowLeft", "ArrowLeft"], ["Shift", null], ["Dead", null], ["Unidentified", null], [" ", " "], ["", null]]) {
    assert.equal(keyName(key), expected, key);
  }
  for (const [name, expected] of [[" ", "Space"], ["ArrowUp", "↑"], ["q", "Q"], ["Enter", "Enter"]]) {
    assert.equal(keyLabel(name), expected);
  }
});

test("a time report counts as playing for 3 s only", () => {
  assert.equal(isPlayingReport({ at: 1000, playing: true }, 3999), true);
  assert.equal(isPlayingReport({ at: 1000, playing: true }, 4000), false);
  assert.equal(isPlayingReport({ at: 1000, playing: false }, 1001), false);
  assert.equal(isPlayingReport(null, 1), false);
});

test("the goal badge shows minutes against the goal and marks it reached", () => {
  assert.equal(goalBadge(0, 500, t), null);
  assert.deepEqual(goalBadge(30, 1799, t), { text: "29分 / 30分", achieved: false });
  assert.deepEqual(goalBadge(90, 5400, t), { text: "90分 / 1時間30分 達成", achieved: true });
  assert.deepEqual(goalBadge(120, 61, t), { text: "1分 / 2時間", achieved: false });
});

test("the pop-up sits under the token, above it near the bottom, inside the window", () => {
  const viewport = { width: 400, height: 600 };
  const popup = { width: 300, height: 200 };
  assert.deepEqual(popupPlace({ left: 50, top: 100, bottom: 120 }, popup, viewport), { left: 50, top: 126 });
  assert.deepEqual(popupPlace({ left: 350, top: 100, bottom: 120 }, popup, viewport), { left: 92, top: 126 });
  assert.deepEqual(popupPlace({ left: 2, top: 500, bottom: 520 }, popup, viewport), { left: 8, top: 294 });
  assert.deepEqual(popupPlace({ left: 2, top: 100, bottom: 420 }, { width: 300, height: 400 }, viewport), { left: 8, top: 8 });
});
