// Joins the image resize dialog's AI method through the "image-resize-ai"
// seam: the model and scale choices with the result size they give, and the
// support check, run and cancel of image-ai.js.
import { requireElement, requireElements } from "../dom.js";
import { addPageHook } from "../page-hooks.js";
import { aiResizeRunning, cancelAiResize, checkAiSupport, runAiResize } from "./image-ai.js";
import { aiScale, aiTarget } from "./upscale-rules.js";

let modelInputs = [];
let scaleInputs = [];
let scaleFieldset = null;

const checkedValue = (inputs) => inputs.find((input) => input.checked)?.value;
const model = () => checkedValue(modelInputs) ?? "x4plus";

// x4plus has the one scale 4: its choices are hidden and 4 is checked.
function applyModel() {
  const x4plus = model() === "x4plus";
  scaleFieldset.hidden = x4plus;
  if (x4plus) for (const input of scaleInputs) input.checked = input.value === "4";
}

function refreshTarget(panel) {
  applyModel();
  const { width, height } = panel.sourceSize();
  panel.setAiTarget(aiTarget(width, height, aiScale(model(), checkedValue(scaleInputs))));
}

function takeAction(action, panel) {
  switch (action) {
    case "check":
      refreshTarget(panel);
      checkAiSupport(panel);
      return true;
    case "refresh":
      refreshTarget(panel);
      return true;
    case "save":
      runAiResize(panel, model(), checkedValue(scaleInputs));
      return true;
    case "cancel":
      if (!aiResizeRunning()) return false;
      cancelAiResize(panel);
      return true;
    default:
      return false;
  }
}

export function initResizeAi() {
  modelInputs = requireElements("input[name=image-resize-ai-model]");
  scaleInputs = requireElements("input[name=image-resize-ai-scale]");
  scaleFieldset = requireElement("#image-resize-ai-scale-fieldset");
  addPageHook("image-resize-ai", takeAction);
}
