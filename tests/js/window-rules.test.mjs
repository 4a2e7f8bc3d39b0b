import assert from "node:assert/strict";
import { test } from "node:test";
import { fillPlaceholders, lookupText } from "../../web/src/i18n/i18n.js";
import { mainPageTexts } from "../../web/src/main/texts.js";
import {
  WINDOW_SIZE_PRESETS,
  customSizeLabel,
  parseWindowSize,
  windowSizeTarget,
} from "../../web/src/main/window-size-rules.js";
import { isPositionOnScreen, parseWindowPosition } from "../../web/src/main/window-position-rules.js";
import { glassSupportedBy, parseAppearance } from "../../web/src/window-appearance/appearance-settings.js";

const english = (key, ...args) => fillPlaceholders(lookupText(key, "en", mainPageTexts), args);
const japanese = (key, ...args) => fillPlaceholders(lookupText(key, "ja", mainPageTexts), args);

test("window size presets and their labels in both languages", () => {
  const expected = [
    ["small", 960, 640, "Small (960 × 640)", "小（960 × 640）"],
    ["medium", 1280, 860, "Standard (1280 × 860)", "標準（1280 × 860）"],
    ["large", 1600, 900, "Large (1600 × 900)", "大（1600 × 900）"],
    ["xlarge", 1920, 1080, "Extra large (1920 × 1080)", "特大（1920 × 1080）"],
  ];
  assert.deepEqual(
    WINDOW_SIZE_PRESETS.map((p) => [p.id, p.width, p.height, english(p.label), japanese(p.label)]),
    expected,
  );
});

test("the stored window size is read by the first rule that applies", () => {
  const cases = [
    [null, null, { mode: "preset", id: "medium" }],
    ["", "large", { mode: "preset", id: "large" }],
    [null, "huge", { mode: "preset", id: "medium" }],
    [null, '{"mode":"preset","id":"small"}', { mode: "preset", id: "medium" }],
    ["small", "large", { mode: "preset", id: "small" }],
    ['{"mode":"preset","id":"xlarge"}', null, { mode: "preset", id: "xlarge" }],
    ['{"mode":"preset","id":"giant"}', "large", { mode: "preset", id: "medium" }],
    ['{"mode":"custom","width":500,"height":300}', null, { mode: "custom", width: 760, height: 480 }],
    ['{"mode":"custom","width":1000.4,"height":700.6}', null, { mode: "custom", width: 1000, height: 701 }],
    ['{"mode":"custom","width":"1000","height":700}', null, { mode: "preset", id: "medium" }],
    ['{"mode":"custom","width":1000}', null, { mode: "preset", id: "medium" }],
    ["{not json", "large", { mode: "preset", id: "medium" }],
    ["null", null, { mode: "preset", id: "medium" }],
  ];
  for (const [v2, v1, expected] of cases) {
    assert.deepEqual(parseWindowSize(v2, v1), expected, `v2 ${v2}, v1 ${v1}`);
  }
});

test("a size setting names its target size and display text", () => {
  assert.deepEqual(windowSizeTarget({ mode: "preset", id: "large" }, english), {
    width: 1600,
    height: 900,
    text: "Large (1600 × 900)",
  });
  assert.deepEqual(windowSizeTarget({ mode: "custom", width: 500, height: 300 }, english), {
    width: 760,
    height: 480,
    text: "760 × 480",
  });
  assert.equal(customSizeLabel(1366.4, 768, english), "Current window size (1366 × 768)");
  assert.equal(customSizeLabel(undefined, 768, japanese), "現在のウィンドウサイズ");
});

test("a stored position counts only with two finite numbers, rounded", () => {
  const cases = [
    ['{"x":100.6,"y":-20.2}', { x: 101, y: -20 }],
    ['{"x":"100","y":20}', null],
    ['{"x":100}', null],
    ["[1,2]", null],
    ["garbage", null],
    ["", null],
    [null, null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseWindowPosition(text), expected, text);
});

test("a position is restored only when the point 24 px inside its corner is on a monitor", () => {
  const monitors = [
    { x: 0, y: 0, width: 1920, height: 1080 },
    { x: 1920, y: 0, width: 1280, height: 1024 },
  ];
  const cases = [
    [{ x: 100, y: 100 }, monitors, true],
    [{ x: 3000, y: 900 }, monitors, true],
    [{ x: 3176, y: 0 }, monitors, false],
    [{ x: -24, y: -24 }, monitors, true],
    [{ x: -25, y: 0 }, monitors, false],
    [{ x: 1895, y: 1055 }, monitors, true],
    [{ x: 1896, y: 1055 }, monitors, false],
    [{ x: 1000, y: 1056 }, monitors, false],
    [{ x: 5000, y: 5000 }, [], true],
    [{ x: 5000, y: 5000 }, null, true],
  ];
  for (const [position, list, expected] of cases) {
    assert.equal(isPositionOnScreen(position, list), expected, JSON.stringify(position));
  }
});

test("the stored appearance reads by field, with glass wanted when it is not a boolean", () => {
  const cases = [
    [null, { theme: "dark", glass: false }],
    ["", { theme: "dark", glass: false }],
    ["{oops", { theme: "dark", glass: false }],
    ['{"theme":"light","glass":false}', { theme: "light", glass: false }],
    ['{"theme":"blue"}', { theme: "dark", glass: true }],
    ['{"theme":"light","glass":"yes"}', { theme: "light", glass: true }],
    ['{"theme":"dark","glass":true}', { theme: "dark", glass: true }],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseAppearance(text), expected, text);
});

test("glass is supported only where the user agent names Windows or a Mac", () => {
  const cases = [
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", true],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", false],
    ["", false],
  ];
  for (const [agent, expected] of cases) assert.equal(glassSupportedBy(agent), expected, agent);
});
