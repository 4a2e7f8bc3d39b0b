// The status line #status: the newest message wins; a brief message clears
// itself after 2200 ms, a number clears after that many ms, and without a
// duration the message stays until the next one.
import { requireElement } from "./dom.js";

export const BRIEF_STATUS_MS = 2200;

export function createStatusLine(element, timers = globalThis) {
  let clearTimer = null;

  function cancelClear() {
    if (clearTimer !== null) timers.clearTimeout(clearTimer);
    clearTimer = null;
  }

  function clearStatus() {
    cancelClear();
    element.textContent = "";
  }

  function setStatus(text, clearAfter) {
    cancelClear();
    element.textContent = text;
    const delay = clearAfter === true ? BRIEF_STATUS_MS : clearAfter;
    if (typeof delay === "number" && Number.isFinite(delay)) {
      clearTimer = timers.setTimeout(() => {
        clearTimer = null;
        element.textContent = "";
      }, delay);
    }
  }

  return { setStatus, clearStatus };
}

let line = null;

export function initStatusLine() {
  line = createStatusLine(requireElement("#status"));
}

export function setStatus(text, clearAfter) {
  line?.setStatus(text, clearAfter);
}

export function clearStatus() {
  line?.clearStatus();
}
