import assert from "node:assert/strict";
import { test } from "node:test";
import {
  aiAcceptedExtensions, aiDefaultPath, aiScale, aiTarget, durationParts, finishedAtText, isOwnProgress,
  noGpuMessage, progressWidth, videoDefaultName, videoScale,
} from "../../web/src/main/upscale/upscale-rules.js";
import { completedPath } from "../../web/src/main/image-tools/save-names.js";

test("AI result sizes follow the model's scale and the 16384 px limit", () => {
  const cases = [
    { size: [5000, 3000], model: "x4plus", checked: 2, target: null },
    { size: [5000, 3000], model: "animevideov3", checked: 3, target: { width: 15000, height: 9000 } },
    { size: [4096, 10], model: "x4plus", checked: 3, target: { width: 16384, height: 40 } },
    { size: [100, 50], model: "animevideov3", checked: "7", target: { width: 400, height: 200 } },
    { size: [0, 50], model: "animevideov3", checked: 2, target: null },
  ];
  for (const { size, model, checked, target } of cases) {
    assert.deepEqual(aiTarget(size[0], size[1], aiScale(model, checked)), target, `${model} ${size}`);
  }
});

test("default names and output paths of the dialogs", () => {
  assert.deepEqual(aiDefaultPath("/pics/cat.JPG", 4), { defaultPath: "/pics/cat_ai_x4.jpg", extension: "jpg" });
  assert.deepEqual(aiDefaultPath("/pics/cat.jpeg", 2), { defaultPath: "/pics/cat_ai_x2.jpeg", extension: "jpeg" });
  assert.deepEqual(aiDefaultPath("C:\\pics\\.gif", 3), { defaultPath: "C:\\pics\\image_ai_x3.png", extension: "png" });
  for (const [chosen, extension, output] of [
    ["/out/big", "png", "/out/big.png"],
    ["/out/big.WEBP", "png", "/out/big.WEBP"],
    ["/out/big.jpeg", "png", "/out/big.jpeg"],
    ["/out/big.tiff", "jpg", "/out/big.tiff.jpg"],
    ["/out/.png", "jpeg", "/out/.png.jpeg"],
  ]) {
    assert.equal(completedPath(chosen, aiAcceptedExtensions(extension)), output, chosen);
  }
  assert.equal(videoDefaultName("/v/talk.show.mkv", videoScale("4")), "talk.show_upscale_x4.mp4");
  assert.equal(videoScale("9"), 2);
});

test("no-GPU answers, progress widths and the completion texts", () => {
  const noGpu = "GPUが搭載されていないためこの機能は使用できません";
  assert.equal(noGpuMessage(""), noGpu);
  assert.equal(noGpuMessage("no usable Gpu here"), noGpu);
  assert.equal(noGpuMessage("Vulkan driver too old"), "Vulkan driver too old");
  assert.equal(progressWidth(140), "100%");
  assert.equal(progressWidth(-3), "0%");
  assert.equal(progressWidth(48.25), "48.25%");
  assert.equal(progressWidth("x"), "0%");
  assert.deepEqual(durationParts(3725000), ["{0}時間{1}分{2}秒", 1, 2, 5]);
  assert.deepEqual(durationParts(59400), ["{0}秒", 59]);
  assert.deepEqual(durationParts(61000), ["{0}分{1}秒", 1, 1]);
  assert.deepEqual(durationParts(-5000), ["{0}秒", 0]);
  assert.equal(finishedAtText(new Date(2024, 0, 5, 7, 8, 9)), "2024/01/05 07:08:09");
});

test("a window acts only on progress of the work it started", () => {
  assert.equal(isOwnProgress({ webview: "main", done: true }, "main"), true);
  assert.equal(isOwnProgress({ webview: "player-2", done: true }, "main"), false);
  assert.equal(isOwnProgress({ done: true }, "main"), false);
  assert.equal(isOwnProgress(null, "main"), false);
});
