import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { test } from "node:test";
import { liveSubtitleTexts } from "../../web/src/live-subtitle/texts.js";
import { liveTranslateTexts } from "../../web/src/live-translate/texts.js";

const webRoot = new URL("../../web/", import.meta.url);
const JAPANESE = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;

const pages = [
  { html: "live-translate.html", folder: "src/live-translate/", texts: liveTranslateTexts },
  { html: "live-subtitle.html", folder: "src/live-subtitle/", texts: liveSubtitleTexts },
];

function markupTexts(html) {
  const texts = [...html.matchAll(/>([^<]+)</g)].map((m) => m[1].trim());
  // Attribute values as the page reads them: a line break written as &#10;.
  const attributes = [...html.matchAll(/\s(?:aria-label|title|placeholder)="([^"]*)"/g)].map((m) => m[1].replaceAll("&#10;", "\n").trim());
  return [...texts, ...attributes].filter((text) => text !== "");
}

function scriptSources(folder) {
  const url = new URL(folder, webRoot);
  return readdirSync(url)
    .filter((name) => name.endsWith(".js"))
    .map((name) => readFileSync(new URL(name, url), "utf8"));
}

test("every Japanese text of the live pages and their scripts has an English form", () => {
  for (const { html, folder, texts } of pages) {
    const markup = readFileSync(new URL(html, webRoot), "utf8");
    const used = [
      ...markupTexts(markup),
      ...scriptSources(folder).flatMap((source) => [...source.matchAll(/translateText\(\s*"([^"]+)"/g)].map((m) => m[1])),
      ...scriptSources(folder).flatMap((source) => [...source.matchAll(/toggleKey: live \? "([^"]+)" : "([^"]+)"/g)].flatMap((m) => [m[1], m[2]])),
    ];
    const missing = used.filter((text) => JAPANESE.test(text) && !Object.hasOwn(texts, text));
    assert.deepEqual([...new Set(missing)], [], html);
  }
});

test("every element id the live pages' scripts look up exists once in their markup", () => {
  for (const { html, folder } of pages) {
    const markup = readFileSync(new URL(html, webRoot), "utf8");
    const ids = [...markup.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(ids.filter((id, index) => ids.indexOf(id) !== index), [], `${html}: repeated ids`);
    const wanted = scriptSources(folder).flatMap((source) => [...source.matchAll(/byId\("([^"]+)"\)/g)].map((m) => m[1]));
    assert.ok(wanted.length > 0, html);
    assert.deepEqual(wanted.filter((id) => !ids.includes(id)), [], html);
  }
});
