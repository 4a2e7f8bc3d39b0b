// The window's key-down handler: it asks the precedence rules what a press
// does and carries that out.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell } from "../../shell/core.js";
import { backToList } from "../back-to-list.js";
import { clearSelection, confirmDelete, currentSelection, stepImage } from "../browser/index.js";
import { openState } from "../open-state.js";
import { askPageHooks, runPageHooks } from "../page-hooks.js";
import { setStatus } from "../status-line.js";
import { closePlaybackMenu, playbackMenuOpen } from "./playback-menu.js";
import { closeSettings, settingsOpen } from "./settings-dialog.js";
import { keydownPlan } from "./shortcut-rules.js";
import { assignAudioShortcut, capturingAction, currentShortcuts, endCapture } from "./shortcuts.js";
import { runAction } from "./toolbar-actions.js";
import { toggleMute } from "./volume.js";

const aimedAtInput = (target) => target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;

// The names of the open dialogs that hold the keys (KEY_DIALOGS).
function openDialogs() {
  const open = settingsOpen() ? ["settings"] : [];
  runPageHooks("open-key-dialogs", open);
  return open;
}

function pageFacts(event) {
  const image = openState.open && openState.image;
  return {
    sentenceCapture: askPageHooks("sentence-key-capturing"),
    capturing: capturingAction(),
    menuOpen: playbackMenuOpen(),
    openDialogs: openDialogs(),
    sentenceDialog: askPageHooks("sentence-escape-open"),
    stageTool: askPageHooks("stage-tool-open"),
    selectionActive: currentSelection().paths.length > 0,
    textStage: openState.textStage,
    image,
    media: openState.open && !image && !openState.textStage,
    transcriptLines: askPageHooks("transcript-listed"),
    sentenceMatch: askPageHooks("sentence-key-matches", event.key),
    inShell: inDesktopShell(),
    shortcuts: currentShortcuts(),
  };
}

function dialogEscape(dialog) {
  if (dialog === "settings") closeSettings();
  else runPageHooks("key-dialog-escape", dialog);
}

// The user's own shortcut. The transcript key always opens the
// transcription dialog; the button of the same action may show the video's
// study panel instead.
function runShortcutAction(action) {
  if (action === "transcript") runPageHooks("open-transcription-dialog");
  else runAction(action);
}

export function handleKeydown(event) {
  const plan = keydownPlan(
    {
      key: event.key,
      code: event.code,
      ctrlKey: event.ctrlKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      atInput: aimedAtInput(event.target),
    },
    pageFacts(event),
  );
  if (plan.prevent) event.preventDefault();
  switch (plan.kind) {
    case "sentence-capture":
      runPageHooks("sentence-key-capture", event);
      break;
    case "sentence-dialog":
      runPageHooks("sentence-escape");
      break;
    case "sentence-shortcut":
      event.preventDefault();
      runPageHooks("sentence-key", event.key);
      break;
    case "end-capture":
      endCapture();
      break;
    case "capture-modifier":
      setStatus(translateText("Ctrl や Alt を含まないキーを押してください"), true);
      break;
    case "assign":
      assignAudioShortcut(plan.action, plan.key);
      break;
    case "close-menu":
      closePlaybackMenu();
      break;
    case "dialog-escape":
      dialogEscape(plan.dialog);
      break;
    case "back-to-list":
      backToList();
      break;
    case "stage-tool":
      runPageHooks("stage-tool-key", event);
      break;
    case "image-step":
      stepImage(plan.step);
      break;
    case "image-zoom":
      runPageHooks("image-zoom", plan.factor);
      break;
    case "image-zoom-reset":
      runPageHooks("image-zoom", null);
      break;
    case "clear-selection":
      event.preventDefault();
      clearSelection();
      break;
    case "confirm-delete":
      // Deleting from the keyboard works where the selection is on show: the
      // browser and the image view.
      if (!openState.open || (openState.image && !openState.textStage)) {
        event.preventDefault();
        confirmDelete(currentSelection().paths);
      }
      break;
    case "shortcut":
      runShortcutAction(plan.action);
      break;
    case "fixed":
      if (plan.action === "mute") toggleMute();
      else runAction(plan.action);
      break;
    default:
      break;
  }
}
