// The playback bar's mode and the classes it gives the page, the listening
// mode, and the fitting of the video into the stage.

export const PLAYBACK_BAR_KEY = "videoplayer.controlsChrome.v1";
export const LISTEN_MODE_KEY = "videoplayer.audioListenMode.v1";

export function parsePlaybackBarMode(text) {
  return text === "overlay" ? "overlay" : "docked";
}

export function parseListeningMode(text) {
  return text === "normal" ? "normal" : "study";
}

// {overlayVideo, pinned} from the page's state.
export function playbackBarClasses({ mode, open, audio, image, textStage, editing, menuOpen, paused, ended }) {
  const overlayVideo = mode === "overlay" && open && !audio && !image && !textStage;
  const pinned = overlayVideo && (editing || menuOpen || paused || ended);
  return { overlayVideo, pinned };
}

// The video's size in the stage, keeping its aspect; null while any of the
// four sizes is unknown.
export function fittedVideoSize(stageWidth, stageHeight, videoWidth, videoHeight) {
  if (!stageWidth || !stageHeight || !videoWidth || !videoHeight) return null;
  const scale = Math.min(stageWidth / videoWidth, stageHeight / videoHeight);
  return {
    width: Math.max(1, Math.floor(videoWidth * scale)),
    height: Math.max(1, Math.floor(videoHeight * scale)),
  };
}
