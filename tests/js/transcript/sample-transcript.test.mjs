// The transcript shipped with the sample audio: the page reads it whole, its
// sentences are the lines of the script that tools/make_sample_audio speaks,
// in order, and its cues follow each other without overlapping.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { buildSrtText, parseSubtitleText } from "../../../web/src/main/transcript/subtitle-text.js";

const root = new URL("../../../", import.meta.url);
const srt = readFileSync(new URL("resources/sample/Sample_English_Conversation.srt", root), "utf8");
const tool = readFileSync(new URL("tools/make_sample_audio", root), "utf8");
const scriptLines = [...tool.matchAll(/^\s*"[AB]\|(.*)"$/gm)].map((match) => match[1]);

test("the sample's transcript is the spoken script, cue by cue in order", () => {
  const { segments, ja } = parseSubtitleText(srt);
  assert.ok(scriptLines.length >= 10, "the script's lines are found in the tool");
  assert.deepEqual(segments.map((segment) => segment.text), scriptLines);
  assert.equal(ja, null);
  assert.equal(segments[0].start, 0);
  segments.forEach((segment, index) => {
    assert.ok(segment.end > segment.start, `cue ${index + 1} has a length`);
    if (index > 0) assert.ok(segment.start >= segments[index - 1].end, `cue ${index + 1} starts after the one before ends`);
  });
  // The sample lasts 42 s.
  assert.ok(segments.at(-1).end <= 42, `the last cue ends at ${segments.at(-1).end}`);
  // Written as the page writes a transcript.
  assert.equal(buildSrtText(segments), srt);
});
