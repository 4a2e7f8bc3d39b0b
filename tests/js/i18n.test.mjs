import assert from "node:assert/strict";
import { test } from "node:test";
import {
  fillPlaceholders,
  lookupText,
  resolveUiLanguage,
  translatedAttribute,
  translatedTextContent,
  usePageTexts,
} from "../../web/src/i18n/i18n.js";
import { MAIN_PAGE_TEXT_PAIRS, mainPageTexts } from "../../web/src/main/texts.js";

usePageTexts(mainPageTexts);

const I18N_MODULE = new URL("../../web/src/i18n/i18n.js", import.meta.url).href;

function placeholdersOf(text) {
  return [...text.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
}

// A fresh copy of the module, loaded with the given storage and language, so
// that each case sees its own once-per-load language.
let loadCount = 0;
async function loadI18n({ storage, language }) {
  globalThis.localStorage = storage;
  Object.defineProperty(globalThis, "navigator", { value: { language }, configurable: true });
  return import(`${I18N_MODULE}?load=${++loadCount}`);
}

function memoryStorage(initial = {}, { failWrites = false, failReads = false } = {}) {
  const values = new Map(Object.entries(initial));
  const writes = [];
  return {
    writes,
    getItem(key) {
      if (failReads) throw new Error("storage unavailable");
      return values.has(key) ? values.get(key) : null;
    },
    setItem(key, value) {
      writes.push([key, value]);
      if (failWrites) throw new Error("quota exceeded");
      values.set(key, String(value));
    },
  };
}

test("text table has no empty, padded or repeated keys", () => {
  const seen = new Set();
  for (const [ja, en] of MAIN_PAGE_TEXT_PAIRS) {
    assert.ok(ja.length > 0 && en.length > 0, `empty text in pair ${ja} / ${en}`);
    assert.equal(ja, ja.trim(), `key with surrounding white space: "${ja}"`);
    assert.equal(en, en.trim(), `English text with surrounding white space: "${en}"`);
    assert.ok(!seen.has(ja), `repeated key "${ja}"`);
    seen.add(ja);
  }
  assert.equal(Object.keys(mainPageTexts).length, seen.size);
});

test("every English text holds the placeholders of its key", () => {
  for (const [ja, en] of MAIN_PAGE_TEXT_PAIRS) {
    assert.deepEqual(placeholdersOf(en), placeholdersOf(ja), `placeholders differ for "${ja}"`);
  }
});

test("page language comes from a valid stored value, else from the web view's language", () => {
  const cases = [
    [null, "ja-JP", "ja"],
    [null, "JA", "ja"],
    [null, "en-US", "en"],
    [null, "zh-CN", "en"],
    [null, "", "en"],
    [null, undefined, "en"],
    ["EN", "ja-JP", "ja"],
    ["english", "en-US", "en"],
    ['"en"', "ja", "ja"],
    ["en", "ja-JP", "en"],
    ["ja", "en-US", "ja"],
  ];
  for (const [stored, language, expected] of cases) {
    assert.equal(resolveUiLanguage(stored, language), expected, `stored ${stored}, web view ${language}`);
  }
});

test("unreadable storage gives the default language", async () => {
  const i18n = await loadI18n({ storage: memoryStorage({}, { failReads: true }), language: "ja-JP" });
  assert.equal(i18n.currentUiLanguage(), "ja");
  assert.equal(i18n.readUiLanguage(), "ja");
});

test("choosing the current language writes nothing and reports no change", async () => {
  const storage = memoryStorage({ "videoplayer.uiLanguage.v1": "ja" });
  const i18n = await loadI18n({ storage, language: "en-US" });
  assert.equal(i18n.currentUiLanguage(), "ja");
  assert.equal(i18n.setUiLanguage("ja"), false);
  assert.deepEqual(storage.writes, []);
  assert.equal(i18n.setUiLanguage("en"), true);
  assert.deepEqual(storage.writes, [["videoplayer.uiLanguage.v1", "en"]]);
  assert.equal(i18n.currentUiLanguage(), "en");
  i18n.usePageTexts(mainPageTexts);
  assert.equal(i18n.translateText("閉じる"), "Close");
});

test("a failed write still switches the language for this page", async () => {
  const i18n = await loadI18n({ storage: memoryStorage({}, { failWrites: true }), language: "en" });
  assert.equal(i18n.setUiLanguage("ja"), true);
  assert.equal(i18n.currentUiLanguage(), "ja");
  assert.equal(i18n.readUiLanguage(), "en");
});

test("a stored value that is not a language is left in storage", async () => {
  const storage = memoryStorage({ "videoplayer.uiLanguage.v1": "EN" });
  const i18n = await loadI18n({ storage, language: "ja" });
  assert.equal(i18n.currentUiLanguage(), "ja");
  assert.equal(storage.getItem("videoplayer.uiLanguage.v1"), "EN");
  assert.deepEqual(storage.writes, []);
});

test("placeholders are filled in both languages and a missing argument leaves its placeholder", () => {
  const key = "起動時サイズを {0} × {1} に保存しました";
  const cases = [
    ["en", [1280, 860], "Saved 1280 × 860 as the startup size"],
    ["ja", [1280, 860], "起動時サイズを 1280 × 860 に保存しました"],
    ["en", [1280], "Saved 1280 × {1} as the startup size"],
    ["ja", [1280, undefined], "起動時サイズを 1280 × {1} に保存しました"],
    ["en", [0.5, "x"], "Saved 0.5 × x as the startup size"],
  ];
  for (const [language, args, expected] of cases) {
    assert.equal(fillPlaceholders(lookupText(key, language), args), expected);
  }
  assert.equal(fillPlaceholders("直近{0}日のうち{1}日", [7, 5]), "直近7日のうち5日");
  assert.equal(fillPlaceholders("{10} {1}", ["a", "b"]), "{10} b");
  assert.equal(fillPlaceholders("{0}", ["$& $1"]), "$& $1");
});

test("a text without a pair stays Japanese in English", () => {
  assert.equal(lookupText("サンプルで試す", "en"), "サンプルで試す");
  assert.equal(lookupText("閉じる", "ja"), "閉じる");
  assert.equal(lookupText("閉じる", "en"), "Close");
  assert.equal(lookupText("toString", "en"), "toString");
});

test("text nodes keep their surrounding white space; attributes lose it", () => {
  assert.equal(translatedTextContent("\n  再生位置\n"), "\n  Playback position\n");
  assert.equal(translatedTextContent("再生位置です"), null);
  assert.equal(translatedTextContent("   "), null);
  assert.equal(translatedAttribute(" 閉じる "), "Close");
  assert.equal(translatedAttribute("閉じるボタン"), null);
  assert.equal(translatedAttribute(""), null);
  assert.equal(translatedAttribute(null), null);
});
