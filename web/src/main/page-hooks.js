// Seams by which the other page parts (player controls, file browser, text
// stage, image tools, transcription, study time, upscaling) join the page's
// open, refresh and back-to-list cycle. Each part adds its handlers when it
// starts; a seam without handlers does nothing, so the page runs whichever
// parts have joined.
const SEAMS = new Set([
  // () -> boolean | Promise<boolean>: false keeps the open text file (unsaved changes).
  "confirm-discard",
  // (path) -> true when the text stage took a .txt path.
  "open-text-file",
  // () : the file being left: save its position, drop the pending resume.
  "leave-file",
  // () : close what covers the stage: image tools, image search, the text stage.
  "close-stage-tools",
  // ({kind, name, mediaKey, path, url}) : per-file resets when a file opens
  // (waveform and seek form, markers, keyframes, loops, trim, transcript,
  // rate, audio session, reverse play, pins).
  "file-opening",
  // ({name, path, url}) : an image became the open file.
  "image-opened",
  // ({kind, path}) : just before the media element gets its source.
  "media-loading",
  // ({kind, name, mediaKey, path, url, browserFile}) : an audio or video file became the open file.
  "media-opened",
  // () : the media element's metadata arrived and no playable copy is being made.
  "metadata-loaded",
  // (facts) : fill in the facts of jobs that limit the controls.
  "control-facts",
  // (facts, states) : the study panel and minimum width, before the presence state.
  "refresh-layout",
  // (facts, states) : renewals after the toolbar states (image steps,
  // playback controls, pins). In the edit mode, toolbar buttons stay enabled.
  "refresh",
  // () : the has-media state was applied (playback bar mode, menu).
  "media-presence",
  // () : going back to the file list, after the element is emptied.
  "back-to-list",
  // (path or null) : the file list is shown again; reveal the path.
  "list-shown",
  // () : the window was resized or moved.
  "refit-video",
  // () -> true while a transcription runs.
  "transcription-running",
  // (text) -> true when the transcription dialog shows ffmpeg progress itself.
  "ffmpeg-progress",
  // () : leave the toolbar edit mode.
  "leave-toolbar-editing",
  // (actionId) -> true when a page part ran a toolbar action the player
  // does not own (trim, screenshot, image search, ...).
  "toolbar-action",
  // () -> true while a tool covers the stage (image tools, image search).
  "stage-tool-open",
  // (keydown event) : a key while a stage tool is open; the tool takes it.
  "stage-tool-key",
  // (factor, or null to reset) : a zoom key while an image is shown.
  "image-zoom",
  // (names) : push the name of each open dialog of the page part that
  // holds the keys ("upscale-done", "upscale", "transcript").
  "open-key-dialogs",
  // (name) : Escape for that open dialog.
  "key-dialog-escape",
  // () : open the transcription dialog (the transcript shortcut key).
  "open-transcription-dialog",
  // () : the seek bar's pins were rebuilt (markers and loop).
  "seek-pins-drawn",
  // () -> true when a page part took the end of the active A-B loop (the
  // player then does not jump back to A itself).
  "loop-end",
  // () : the A-B loop was cleared.
  "loop-cleared",
  // () : the loop buttons were refreshed (the loop may have changed).
  "loop-buttons-refreshed",
  // (key) : the player gave the key to one of its actions.
  "shortcut-key-assigned",
  // () -> true while a sentence key is being captured.
  "sentence-key-capturing",
  // (keydown event) : a key press while a sentence key is being captured.
  "sentence-key-capture",
  // () -> true while a sentence panel, guide or study card takes Escape.
  "sentence-escape-open",
  // () : Escape for the open sentence panel, guide or study card.
  "sentence-escape",
  // () -> true while the study card (the shadowing card) is open.
  "study-card-open",
  // () -> true while the open file's transcript has sentences.
  "transcript-listed",
  // (key) -> true when the key is one of the sentence keys.
  "sentence-key-matches",
  // (key) : run the sentence action of the key.
  "sentence-key",
  // ("check" | "refresh" | "save" | "cancel", panel) -> true when the
  // upscaling page part takes that step of the image resize panel's AI
  // method: the support check when the method is chosen, the result size
  // after a change of its choices, a run, the cancel of a running one.
  "image-resize-ai",

  // Seams of the transcript list, where sentence study, dictation, the
  // sentence editor, review and transcript translation join it.
  // () : the sentences were replaced or cleared; drop what belongs to the
  // old rows (study card, reveals, repeating pause) before the list is drawn.
  "transcript-replaced",
  // (what: "sentences" | "japanese" | "caption-flag") : the transcript was
  // replaced or cleared, its Japanese lines changed, or the Japanese-caption
  // flag changed.
  "transcript-changed",
  // () : the blanks store changed (in this window or in another).
  "blanks-changed",
  // () : the list was rendered again (rows dropped and made anew).
  "transcript-list-rendered",
  // (row, lineButton) : a line was rendered (marks on its words).
  "transcript-line-rendered",
  // (row, line) : one row's Japanese line was translated again (after a
  // correction), before the row is drawn again.
  "japanese-line-retranslated",
  // (row) -> true when the row's words must have their own spans (marks on
  // them); other lines get theirs when the pointer comes over them.
  "transcript-line-detail",
  // (row) -> true while the row's English is hidden (dictation mode).
  "transcript-line-hidden",
  // (row) : a click on a hidden line reveals it.
  "transcript-reveal-row",
  // () -> true in dictation mode: a sentence plays once, captions hide.
  "transcript-dictation-mode",
  // (tool) -> true when a page part provides that row tool
  // ("dictation", "repeat", "edit", "shadow").
  "transcript-row-tool-available",
  // (tool, row, button) -> true when a page part took the click.
  "transcript-row-tool",
  // (row) : playback starts from a sentence of the list (before the seek).
  "transcript-sentence-play",
  // (row, {x, y}) -> true when a page part took the right-click on a line.
  "transcript-line-context",
  // (segments) -> true when the transcript translation started for them.
  "translate-transcript",
  // () : the Japanese translation was chosen; get the engine going.
  "warm-up-translation",
  // (path, segments) : a transcription with translation ended for a file
  // that is no longer open; translate it in the background.
  "translate-closed-file",
  // () : the transcription panel's translation controls may have changed
  // (language, running state, desktop shell).
  "translation-controls",
]);

const handlers = new Map();

function handlersOf(seam) {
  if (!SEAMS.has(seam)) throw new Error(`Unknown page seam: ${seam}`);
  return handlers.get(seam) ?? [];
}

export function addPageHook(seam, handler) {
  handlers.set(seam, [...handlersOf(seam), handler]);
}

// Runs every handler; one that throws is logged and the rest still run.
export function runPageHooks(seam, ...args) {
  for (const handler of handlersOf(seam)) {
    try {
      handler(...args);
    } catch (error) {
      console.error(error);
    }
  }
}

// True when any handler answers true.
export function askPageHooks(seam, ...args) {
  return handlersOf(seam).some((handler) => handler(...args) === true);
}

// True unless a handler answers false (awaited in order).
export async function pageHooksAgree(seam, ...args) {
  for (const handler of handlersOf(seam)) {
    if ((await handler(...args)) === false) return false;
  }
  return true;
}
