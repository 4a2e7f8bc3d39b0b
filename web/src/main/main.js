// The main page's script, run once per page load in every player window.
// The steps keep this order: texts first, then look-ups and wiring, then the
// start state, then the shell's frame and hand-overs.
import { translatePage, usePageTexts } from "../i18n/index.js";
import { inDesktopShell } from "../shell/core.js";
import { applyAppearance, initAppearance, readAppearance } from "./appearance.js";
import { initBackToList } from "./back-to-list.js";
import { initFileBrowserPages } from "./browser/index.js";
import { initDragDrop, listenShellDrops, wireBrowserDrops } from "./drag-drop.js";
import { listenFfmpegProgress } from "./ffmpeg-progress.js";
import { initFullscreenIndicator } from "./fullscreen-indicator.js";
import { initImageTools } from "./image-tools/index.js";
import { initJobChip } from "./job-chip.js";
import { initMediaEvents } from "./media-events.js";
import { initOpenActions } from "./open-actions.js";
import { startOpenFilesHandover } from "./open-files-handover.js";
import { applyPageFrame, keepPageUnscrolled, markMacos } from "./page-frame.js";
import { initPlayableMedia, listenPlayableProgress } from "./playable-media.js";
import { initPlayer } from "./player/player.js";
import { initRefreshControls, refreshMediaPresence } from "./refresh-controls.js";
import { initSampleOffer, rebuildSampleOffer } from "./sample-offer.js";
import { initShowMedia } from "./show-media.js";
import { initStatusLine } from "./status-line.js";
import { initStudyRecords } from "./study/index.js";
import { mainPageTexts } from "./texts.js";
import { initSentences } from "./sentences/index.js";
import { initTranscript } from "./transcript/index.js";
import { initTranslation } from "./translation/index.js";
import { installPositionFlush } from "./window-position.js";
import { initResizeAi } from "./upscale/resize-ai.js";
import { initUpscaleDialogs } from "./upscale/video-dialog.js";
import { initWindowControls, watchWindowState, wireWindowControls } from "./window-controls.js";
import { applyWindowSize, readWindowSize } from "./window-size.js";

usePageTexts(mainPageTexts);
translatePage();

initStatusLine();
initJobChip();
initRefreshControls();
initPlayableMedia();
initShowMedia();
initBackToList();
initFullscreenIndicator();
initAppearance();
initWindowControls();
initDragDrop();
initSampleOffer();
initOpenActions();
initFileBrowserPages();
initUpscaleDialogs();
initResizeAi();

keepPageUnscrolled();
initMediaEvents();
initPlayer();
initImageTools();
initStudyRecords();
initTranscript();
initSentences();
initTranslation();

const inShell = inDesktopShell();
if (inShell) listenPlayableProgress();

refreshMediaPresence();
applyAppearance(readAppearance());

if (inShell) {
  applyPageFrame();
  wireWindowControls();
  applyWindowSize(readWindowSize(), false, "restore");
  listenShellDrops();
  watchWindowState();
  installPositionFlush();
  startOpenFilesHandover();
  listenFfmpegProgress();
  rebuildSampleOffer();
} else {
  applyPageFrame();
  wireBrowserDrops();
  rebuildSampleOffer();
}
markMacos();
