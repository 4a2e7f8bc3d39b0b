import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { test } from "node:test";
import { mainPageTexts as pageTexts } from "../../../web/src/main/texts.js";

const webRoot = new URL("../../../web/", import.meta.url);
const markup = readFileSync(new URL("index.html", webRoot), "utf8");
const playerDir = new URL("src/main/player/", webRoot);
const sources = readdirSync(playerDir)
  .filter((name) => name.endsWith(".js"))
  .map((name) => [name, readFileSync(new URL(name, playerDir), "utf8")]);

test("every element the player's scripts require is in the main page's markup", () => {
  const ids = [...markup.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  const required = new Set();
  for (const [, source] of sources) {
    for (const match of source.matchAll(/requireElements?\((["'])([^"']+)\1\)/g)) required.add(match[2]);
  }
  assert.ok(required.size > 10);
  for (const selector of required) {
    if (selector.startsWith("#")) {
      assert.ok(ids.includes(selector.slice(1)), `missing element ${selector}`);
    } else {
      const radio = selector.match(/^input\[name="([^"]+)"\]$/);
      assert.ok(radio, `selector not checked by this test: ${selector}`);
      assert.match(markup, new RegExp(`name="${radio[1]}"`), `missing element ${selector}`);
    }
  }
});

test("every Japanese text the player's scripts show has an English form", () => {
  const japanese = /[\u3040-\u30ff\u3400-\u9fff]/;
  const missing = [];
  for (const [name, source] of sources) {
    for (const match of source.matchAll(/"([^"\n]+)"/g)) {
      const text = match[1];
      if (japanese.test(text) && !Object.hasOwn(pageTexts, text)) missing.push(`${name}: ${text}`);
    }
  }
  assert.deepEqual(missing, []);
});
