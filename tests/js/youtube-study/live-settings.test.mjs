// The shared live-translation settings record and the options made from it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { parseGlossary, parseLiveTranslateSettings, toTranslateOptions } from "../../../web/src/engine-setup/live-settings.js";

test("stored settings lie over the defaults; unknown mode and form fall back", () => {
  assert.deepEqual(parseLiveTranslateSettings(null), {
    root: null, font: 20, showSource: true, autoScroll: true, mode: "audio", form: "", easy: false, glossary: "",
  });
  assert.equal(parseLiveTranslateSettings("{bad").mode, "audio");
  const stored = parseLiveTranslateSettings('{"root":"/e","mode":"video","form":"casual","easy":true,"font":30}');
  assert.deepEqual([stored.root, stored.mode, stored.form, stored.easy, stored.font], ["/e", "audio", "", true, 30]);
  assert.equal(parseLiveTranslateSettings('{"mode":"auto","form":"plain"}').form, "plain");
});

test("glossary lines split at the first separator; lines without both sides are skipped", () => {
  assert.deepEqual(parseGlossary("cat => 猫\r\nAI→人工知能\n x = y = z \nsolo\n=> x\nkey\tvalue\n"), [
    { source: "cat", target: "猫" },
    { source: "AI", target: "人工知能" },
    { source: "x", target: "y = z" },
    { source: "key", target: "value" },
  ]);
});

test("translation options carry form or null, the glossary and easy", () => {
  assert.deepEqual(toTranslateOptions(parseLiveTranslateSettings('{"form":"polite","glossary":"a=b","easy":true}')), {
    form: "polite", glossary: [{ source: "a", target: "b" }], easy: true,
  });
  assert.equal(toTranslateOptions(parseLiveTranslateSettings(null)).form, null);
});
