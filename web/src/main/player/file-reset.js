// What the player resets when a file becomes the open file, and the restore
// of an audio file's stored session (its rate and A-B loop).
import { openState } from "../open-state.js";
import { clearWaveform } from "./waveform-analysis.js";
import { loadMarkersFor, refreshMarkers } from "./markers.js";
import { clearLoopAB, refreshLoopButtons, refreshLoopDisplay, restoreLoop, setLoopAll } from "./loops.js";
import { setRate, stopReverse } from "./playback.js";
import { pendingAudioResume } from "./resume-rules.js";
import { readAudioSession, resumeState } from "./resume.js";
import { refreshSeekForm } from "./seek-rows-view.js";

export function restoreAudioSession(path) {
  resumeState.pendingAudioResume = null;
  const session = readAudioSession(path);
  if (!session) return;
  resumeState.restoreGuard = true;
  setRate(session.rate);
  const { loopStart, loopEnd } = session;
  if (loopStart !== null && loopEnd !== null && loopEnd > loopStart) restoreLoop(loopStart, loopEnd);
  resumeState.restoreGuard = false;
  resumeState.pendingAudioResume = pendingAudioResume(session);
  refreshLoopButtons();
  refreshLoopDisplay();
}

// opened: {kind, mediaKey, path} of the file that is becoming the open file.
export function resetForOpenedFile({ kind, mediaKey, path }) {
  clearWaveform();
  refreshSeekForm();
  loadMarkersFor(mediaKey, kind !== "image" && kind !== "cursor");
  resumeState.pendingAudioResume = null;

  // Under the guard, so that these resets leave the stored session alone.
  resumeState.restoreGuard = true;
  clearLoopAB(false);
  setLoopAll(false, false);
  setRate(1);
  resumeState.restoreGuard = false;

  if (kind === "audio" && path && openState.audio) restoreAudioSession(path);
  stopReverse(false);
  refreshMarkers();
}
