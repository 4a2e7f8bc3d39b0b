import assert from "node:assert/strict";
import { test } from "node:test";
import { lookupText, fillPlaceholders } from "../../../web/src/i18n/i18n.js";
import { mainPageTexts } from "../../../web/src/main/texts.js";
import { microphoneProblem } from "../../../web/src/main/sentences/microphone-errors.js";

const english = ([key, ...values]) => fillPlaceholders(lookupText(key, "en", mainPageTexts), values);

test("a failed microphone names the reason and what to do, never the browser's bare text", () => {
  const cases = [
    [{ name: "OverconstrainedError", message: "Invalid constraint" }, "no microphone was found. Connect one, then press the button again"],
    [{ name: "", message: "Invalid constraint" }, "no microphone was found. Connect one, then press the button again"],
    [{ name: "NotFoundError", message: "" }, "no microphone was found. Connect one, then press the button again"],
    [{ name: "NotAllowedError", message: "The request is not allowed" }, "the microphone isn't allowed. Allow it in the system settings, then press the button again"],
    [{ name: "NotReadableError", message: "Failed starting capture" }, "the microphone can't be opened. Check that no other program is using it, then press the button again"],
    [{ name: "TypeError", message: "boom " }, "boom. Check the microphone's connection, then press the button again"],
    ["plain failure", "plain failure. Check the microphone's connection, then press the button again"],
  ];
  for (const [error, text] of cases) assert.equal(english(microphoneProblem(error)), text, JSON.stringify(error));
  assert.equal(microphoneProblem({ name: "NotFoundError" })[0], "マイクが見つかりません。マイクをつないでから、もう一度押してください");
});
