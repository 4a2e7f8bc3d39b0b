import assert from "node:assert/strict";
import { test } from "node:test";
import {
  isYoutubeHost,
  parseTimedText,
  pickTrack,
  publishedKey,
  shortcutKey,
  timedTextRequest,
  videoIdFromUrl,
  videoTitleFrom,
} from "../../../web/src/youtube-caption/caption-logic.js";

test("video ids come from watch, shorts and live pages only", () => {
  const cases = [
    ["https://www.youtube.com/watch?v=abc_DEF-123&t=4", "abc_DEF-123"],
    ["https://www.youtube.com/shorts/abc_DEF-123?feature=x", "abc_DEF-123"],
    ["https://www.youtube.com/live/abc_DEF-123", "abc_DEF-123"],
    ["https://www.youtube.com/watch", ""],
    ["https://www.youtube.com/watch/x?v=1", ""],
    ["https://www.youtube.com/", ""],
    ["not a url", ""],
  ];
  for (const [url, id] of cases) assert.equal(videoIdFromUrl(url), id, url);
  assert.equal(isYoutubeHost("WWW.YouTube.com"), true);
  assert.equal(isYoutubeHost("accounts.google.com"), false);
  assert.equal(isYoutubeHost("notyoutube.com"), false);
});

test("JSON captions keep only timed events with text, cleaned", () => {
  const body = JSON.stringify({
    events: [
      { tStartMs: 1000, dDurationMs: 1500, segs: [{ utf8: "Hello\n" }, { utf8: "  world " }] },
      { tStartMs: 3000, segs: [{ utf8: "no duration" }] },
      { tStartMs: 4000, dDurationMs: 500, segs: [{ utf8: "\n" }] },
      { dDurationMs: 200, segs: [{}, { utf8: "start at zero" }] },
    ],
  });
  assert.deepEqual(parseTimedText(body), [
    { start: 1, end: 2.5, text: "Hello world" },
    { start: 0, end: 0.2, text: "start at zero" },
  ]);
  assert.deepEqual(parseTimedText("   "), []);
  assert.deepEqual(parseTimedText(JSON.stringify({ events: [] })), []);
});

test("XML captions without a duration last two seconds", () => {
  const element = (attrs, text) => ({ getAttribute: (name) => attrs[name] ?? null, textContent: text });
  const doc = {
    getElementsByTagName: (name) =>
      name === "text"
        ? [element({ start: "1.5", dur: "2.25" }, "one\n two"), element({ start: "4" }, "three"),
          element({ start: "6", dur: "1" }, "  ")]
        : [],
  };
  assert.deepEqual(parseTimedText("<transcript/>", () => doc), [
    { start: 1.5, end: 3.75, text: "one two" },
    { start: 4, end: 6, text: "three" },
  ]);
  const broken = { getElementsByTagName: (name) => (name === "parsererror" ? [{}] : []) };
  assert.deepEqual(parseTimedText("<oops", () => broken), []);
});

test("caption requests name their video, language and kind; translations are skipped", () => {
  const page = "https://www.youtube.com/watch?v=PAGEVIDEO01";
  assert.deepEqual(timedTextRequest("/api/timedtext?v=abc&lang=en&kind=asr", page),
    { videoId: "abc", lang: "en", auto: true });
  assert.deepEqual(timedTextRequest("/api/TimedText?video_id=xyz", page),
    { videoId: "xyz", lang: "", auto: false });
  assert.deepEqual(timedTextRequest("/api/timedtext?lang=de", page),
    { videoId: "PAGEVIDEO01", lang: "de", auto: false });
  assert.equal(timedTextRequest("/api/timedtext?v=abc&tlang=ja", page), null);
  assert.equal(timedTextRequest("/api/other?v=abc", page), null);
  assert.equal(publishedKey("v", { lang: "en", cues: [{ start: 1, end: 2 }, { start: 3, end: 4.5 }] }),
    "v|en|2|1|4.5");
});

test("the track picked is the spoken language's own, then automatic, then English", () => {
  const asrDe = { languageCode: "de", kind: "asr" };
  const de = { languageCode: "de-DE" };
  const en = { languageCode: "en" };
  const fr = { languageCode: "fr" };
  assert.equal(pickTrack([en, asrDe, de]), de);
  assert.equal(pickTrack([en, asrDe]), asrDe);
  assert.equal(pickTrack([fr, en]), en);
  assert.equal(pickTrack([fr]), fr);
  assert.equal(pickTrack([]), null);
  assert.equal(pickTrack(undefined), null);
});

test("shortcut keys are lower-cased single characters or key names", () => {
  const cases = [["A", "a"], ["ArrowLeft", "ArrowLeft"], [" ", " "], ["Shift", ""], ["Dead", ""],
    ["Unidentified", ""], ["Enter", "Enter"]];
  for (const [key, name] of cases) assert.equal(shortcutKey(key), name, key);
  assert.equal(videoTitleFrom("", "A talk - YouTube"), "A talk");
  assert.equal(videoTitleFrom("", "A talk -youtube "), "A talk");
  assert.equal(videoTitleFrom("Player title", "Doc - YouTube"), "Player title");
});
