// The image tools of the main page: the image view (zoom and pan), crop,
// rotate and flip, transparent PNG, conversion and resize on the image
// stage; trim, screenshot and image search on the video. They join the
// page through its seams.
import { addPageHook } from "../page-hooks.js";
import { toolbarEditing } from "../player/toolbar.js";
import { initCanvasIo } from "./canvas-io.js";
import { initConvert } from "./convert.js";
import { initCrop } from "./crop.js";
import { initCurrentFile } from "./current-file.js";
import { imageSearchFacts, initImageSearch, startImageSearch } from "./image-search.js";
import { initImageView, resetImageZoom, zoomImageBy } from "./image-view.js";
import { initResize } from "./resize.js";
import { initRotate } from "./rotate.js";
import { initScreenshot, takeScreenshot } from "./screenshot.js";
import { anyStageToolOpen, closeStageTools, stageToolKey } from "./tool-registry.js";
import { initTransparent } from "./transparent.js";
import { drawTrimPins, initTrim, resetTrim, trimAction, trimExporting, updateTrimButton } from "./trim.js";

const ACTIONS = { trim: trimAction, screenshot: takeScreenshot, "image-search": startImageSearch };

function joinPageCycle() {
  addPageHook("close-stage-tools", closeStageTools);
  addPageHook("file-opening", () => {
    resetTrim();
    resetImageZoom();
  });
  addPageHook("image-opened", resetImageZoom);
  addPageHook("back-to-list", () => {
    resetTrim();
    resetImageZoom();
  });
  addPageHook("control-facts", (facts) => {
    const search = imageSearchFacts();
    facts.trimExporting = trimExporting();
    facts.imageSearchActive = search.active;
    facts.imageSearchUploading = search.uploading;
  });
  addPageHook("refresh", updateTrimButton);
  addPageHook("seek-pins-drawn", drawTrimPins);
  addPageHook("toolbar-action", (id) => {
    if (!Object.hasOwn(ACTIONS, id)) return false;
    ACTIONS[id]();
    return true;
  });
  addPageHook("stage-tool-open", anyStageToolOpen);
  addPageHook("stage-tool-key", stageToolKey);
  addPageHook("image-zoom", (factor) => {
    if (factor === null) resetImageZoom();
    else zoomImageBy(factor);
  });
}

export function initImageTools() {
  initCanvasIo();
  initCurrentFile();
  initImageView();
  initCrop();
  initRotate();
  initTransparent();
  initConvert();
  initResize();
  initTrim();
  initScreenshot(() => toolbarEditing() || imageSearchFacts().active);
  initImageSearch(toolbarEditing);
  joinPageCycle();
}
