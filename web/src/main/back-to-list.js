// Leaving the open file for the start screen (the file list in the shell,
// the open-or-drop screen outside it).
import { translateText } from "../i18n/index.js";
import { requireElement } from "./dom.js";
import { openState } from "./open-state.js";
import { pageHooksAgree, runPageHooks } from "./page-hooks.js";
import { cancelPlayableHandOff, unloadMediaElement } from "./playable-media.js";
import { refreshControls, refreshMediaPresence } from "./refresh-controls.js";
import { rebuildSampleOffer } from "./sample-offer.js";
import { dropWaitingOpens, resetImageView, revokeObjectUrl } from "./show-media.js";

let empty = null;
let filename = null;

export function initBackToList() {
  empty = requireElement("#empty");
  filename = requireElement("#filename");
}

// pathToShow: the entry to reveal in the list; the file that was open when omitted.
export async function backToList(pathToShow = null) {
  if (!(await pageHooksAgree("confirm-discard"))) return;
  dropWaitingOpens();
  runPageHooks("leave-file");
  const leftPath = openState.currentPath;
  runPageHooks("close-stage-tools");

  unloadMediaElement();
  resetImageView();
  runPageHooks("back-to-list");
  revokeObjectUrl();
  // Nothing is left to play the copy in: stop making it.
  cancelPlayableHandOff();

  Object.assign(openState, {
    open: false,
    audio: false,
    image: false,
    currentPath: null,
    mediaKey: null,
    pendingVideoResume: null,
  });
  document.body.classList.remove("is-audio-only", "is-image-only", "is-text-only");
  refreshMediaPresence();
  empty.hidden = false;
  filename.textContent = translateText("ファイルが選択されていません");
  refreshControls();

  runPageHooks("list-shown", pathToShow ?? leftPath);
  rebuildSampleOffer();
}
