import assert from "node:assert/strict";
import { test } from "node:test";
import { parse_glossary_text } from "../../../web/src/engine-setup/glossary.js";
import { translate_options_from_settings } from "../../../web/src/engine-setup/options.js";
import {
  DEFAULT_LIVE_TRANSLATE_SETTINGS,
  LIVE_TRANSLATE_SETTINGS_KEY,
  load_live_translate_settings,
  save_live_translate_settings,
  settings_from_text,
} from "../../../web/src/engine-setup/settings.js";

const DEFAULTS = { ...DEFAULT_LIVE_TRANSLATE_SETTINGS };

test("stored settings are laid over the defaults and an unknown mode or form reads as the default", () => {
  const cases = [
    ["nothing stored", null, DEFAULTS],
    ["not JSON", "{mode: captions", DEFAULTS],
    ["a JSON array", '["captions"]', DEFAULTS],
    ["a JSON number", "7", DEFAULTS],
    ["JSON null", "null", DEFAULTS],
    ["mode video and form Polite", '{"mode":"video","form":"Polite"}', DEFAULTS],
    ["form with a space", '{"form":" polite"}', DEFAULTS],
    [
      "stored fields win, unknown ones are kept",
      '{"root":"/home/u/Quenlit","font":32,"mode":"auto","form":"plain","easy":true,"glossary":"Fed = FRB","theme":"x"}',
      { ...DEFAULTS, root: "/home/u/Quenlit", font: 32, mode: "auto", form: "plain", easy: true, glossary: "Fed = FRB", theme: "x" },
    ],
    ["captions and polite", '{"mode":"captions","form":"polite"}', { ...DEFAULTS, mode: "captions", form: "polite" }],
  ];
  for (const [name, text, expected] of cases) {
    assert.deepEqual(settings_from_text(text), expected, name);
  }
});

test("the store reads, writes and survives a storage that fails", () => {
  const values = new Map();
  const storage = {
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem: (key, value) => values.set(key, String(value)),
  };
  assert.deepEqual(load_live_translate_settings(storage), DEFAULTS);
  const settings = { ...DEFAULTS, form: "polite", glossary: "a = b" };
  save_live_translate_settings(settings, storage);
  assert.deepEqual(JSON.parse(values.get(LIVE_TRANSLATE_SETTINGS_KEY)), settings);
  assert.deepEqual(load_live_translate_settings(storage), settings);

  const broken = {
    getItem() {
      throw new Error("storage unavailable");
    },
    setItem() {
      throw new Error("quota exceeded");
    },
  };
  assert.deepEqual(load_live_translate_settings(broken), DEFAULTS);
  assert.doesNotThrow(() => save_live_translate_settings(settings, broken));
  // Each load answers its own copy.
  const first = load_live_translate_settings(broken);
  first.font = 40;
  assert.equal(load_live_translate_settings(broken).font, 20);
});

test("glossary lines give terms at their first separator", () => {
  const cases = [
    ["Fed = FRB", [["Fed", "FRB"]]],
    ["Federal Reserve → FRB", [["Federal Reserve", "FRB"]]],
    ["a = b = c", [["a", "b = c"]]],
    ["a==b", [["a", "=b"]]],
    ["x =", []],
    ["= y", []],
    ["=", []],
    ["GDP=>国内総生産", [["GDP", "国内総生産"]]],
    ["GDP => 国内総生産", [["GDP", "国内総生産"]]],
    ["a => b = c", [["a", "b = c"]]],
    ["a = b => c", [["a", "b => c"]]],
    ["FOMC\t連邦公開市場委員会", [["FOMC", "連邦公開市場委員会"]]],
    ["  New York  =  ニューヨーク  ", [["New York", "ニューヨーク"]]],
    ["Fed = FRB\r\nECB = 欧州中銀\r\n", [["Fed", "FRB"], ["ECB", "欧州中銀"]]],
    ["a = b\na = b", [["a", "b"], ["a", "b"]]],
    ["", []],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(
      parse_glossary_text(text),
      expected.map(([source, target]) => ({ source, target })),
      JSON.stringify(text),
    );
  }
});

test("glossary lines without a term are skipped like blank lines, the others kept in order", () => {
  const text = "\nFOMC\t連邦公開市場委員会\nhawkish\n   \nx =\n= y\r\nFed = FRB";
  assert.deepEqual(parse_glossary_text(text), [
    { source: "FOMC", target: "連邦公開市場委員会" },
    { source: "Fed", target: "FRB" },
  ]);
  assert.deepEqual(parse_glossary_text(undefined), []);
});

test("options come from the settings: an empty form is null, the glossary is parsed", () => {
  const cases = [
    [{ ...DEFAULTS }, { form: null, glossary: [], easy: false }],
    [{ ...DEFAULTS, form: "plain", easy: true }, { form: "plain", glossary: [], easy: true }],
    [{ ...DEFAULTS, form: "polite", glossary: "Fed = FRB\nhawkish" }, { form: "polite", glossary: [{ source: "Fed", target: "FRB" }], easy: false }],
    [{ ...DEFAULTS, easy: "yes", glossary: 5 }, { form: null, glossary: [], easy: false }],
  ];
  for (const [settings, expected] of cases) {
    const options = translate_options_from_settings(settings);
    assert.deepEqual(options, expected);
    assert.ok(!("sourceLang" in options));
  }
});
