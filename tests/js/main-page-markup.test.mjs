import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { test } from "node:test";
import { mainPageTexts as pageTexts } from "../../web/src/main/texts.js";

const webRoot = new URL("../../web/", import.meta.url);
const markup = readFileSync(new URL("index.html", webRoot), "utf8");

// Japanese texts of the page that stay as written in English.
const UNTRANSLATED = new Set(["ウィンドウ"]);
const JAPANESE = /[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]/;

function markupTexts(html) {
  const body = html.replace(/<!--[\s\S]*?-->/g, "");
  const texts = [...body.matchAll(/>([^<]+)</g)].map((m) => m[1].trim());
  const attributes = [...body.matchAll(/\s(?:aria-label|title|placeholder)="([^"]*)"/g)].map((m) => m[1].trim());
  return [...texts, ...attributes].filter((text) => text !== "");
}

test("every Japanese text of the main page has an English form", () => {
  const missing = markupTexts(markup).filter(
    (text) => JAPANESE.test(text) && !UNTRANSLATED.has(text) && !Object.hasOwn(pageTexts, text),
  );
  assert.deepEqual([...new Set(missing)], []);
});

test("every element the main page's scripts require exists once in the markup", () => {
  const ids = [...markup.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  const repeated = ids.filter((id, index) => ids.indexOf(id) !== index);
  assert.deepEqual(repeated, [], "repeated ids");

  const sourceDir = new URL("src/main/", webRoot);
  const required = new Set();
  for (const file of readdirSync(sourceDir, { recursive: true }).filter((name) => name.endsWith(".js"))) {
    const source = readFileSync(new URL(file, sourceDir), "utf8");
    for (const match of source.matchAll(/requireElements?\("([^"]+)"\)/g)) required.add(match[1]);
    for (const match of source.matchAll(/requireElements?\('([^']+)'\)/g)) required.add(match[1]);
  }
  assert.ok(required.size > 0);
  const classes = new Set(
    [...markup.matchAll(/\sclass="([^"]+)"/g)].flatMap((m) => m[1].split(/\s+/)),
  );
  // A descendant selector ("#a [b]") is checked part by part.
  for (const selector of [...required].flatMap((text) => text.split(/\s+/))) {
    if (selector.startsWith("#")) {
      assert.ok(ids.includes(selector.slice(1)), `missing element ${selector}`);
    } else if (selector.startsWith(".")) {
      assert.ok(classes.has(selector.slice(1)), `missing element ${selector}`);
    } else {
      const attribute = selector.match(/^(?:input)?\[([a-z-]+)(?:="?([^"\]]+)"?)?\]$/);
      assert.ok(attribute, `selector not checked by this test: ${selector}`);
      const [, name, value] = attribute;
      const pattern = value === undefined ? `\\s${name}[=\\s>]` : `\\s${name}="${value}"`;
      assert.match(markup, new RegExp(pattern), `missing element ${selector}`);
    }
  }
});

test("all toolbar actions have one button each", () => {
  const actions = [
    "open", "back-10", "prev-track", "play", "next-track", "forward-10", "speed-2", "loop-ab",
    "transcript", "marker", "memo", "fullscreen", "open-new", "back-30", "back-60", "back-180",
    "back-300", "back-3", "back-5", "forward-5", "forward-30", "forward-60", "forward-180",
    "forward-300", "speed-05", "speed-067", "speed-075", "speed-08", "speed-12", "speed-15",
    "speed-3", "speed-4", "reverse", "loop-all", "trim", "shuffle", "image-search", "screenshot",
    "upscale",
  ];
  const found = [...markup.matchAll(/data-toolbar-id="([^"]+)"/g)].map((m) => m[1]).sort();
  assert.deepEqual(found, [...actions].sort());
});

test("the page has no inline script and no inline event handler", () => {
  for (const match of markup.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)) {
    assert.match(match[1], /\bsrc="/, "script without src");
    assert.equal(match[2].trim(), "", "script with inline code");
  }
  assert.doesNotMatch(markup, /\son[a-z]+="/);
});

test("no part of the main page waits outside the document in a template", () => {
  // Start-up looks every element up once: markup held in a <template> is not
  // in the document then, and its elements would be missing.
  assert.doesNotMatch(markup, /<template\b/);
});
