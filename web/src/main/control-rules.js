// Which toolbar actions and stage buttons are usable, from the facts of the
// open file and of the jobs that limit the controls. Page parts that own a
// job fill in its fact before the rules run; a fact no part fills in keeps its
// default, which never disables anything on its own.

export function defaultControlFacts() {
  return {
    ready: false,
    open: false,
    audio: false,
    image: false,
    inShell: false,
    currentPath: null,
    toolbarEditing: false,
    trimExporting: false,
    audioList: [],
    imageListCanStep: false,
    imageSearchActive: false,
    imageSearchUploading: false,
    upscaleRunning: false,
    upscaleDialogOpen: false,
    transcriptionRunning: false,
    transcriptionDialogOpen: false,
  };
}

// Whether the folder's audio list can step from the open file.
export function audioListCanStep(facts, samePath) {
  return (
    facts.audio &&
    facts.inShell &&
    !!facts.currentPath &&
    facts.audioList.some((path) => samePath(path, facts.currentPath))
  );
}

// The transcription start, disabled as the toolbar's transcript action but
// without the image condition.
function transcriptionStartDisabled(facts) {
  return (
    !facts.ready ||
    !facts.inShell ||
    (!facts.currentPath && !facts.transcriptionRunning) ||
    facts.transcriptionDialogOpen ||
    facts.upscaleRunning
  );
}

// {disabledActions: {actionId: bool}, transcriptRunDisabled, imageStepEnabled}.
// In the toolbar edit mode every toolbar button is usable.
export function controlStates(facts, samePath) {
  const canStep = audioListCanStep(facts, samePath);
  const transcriptRunDisabled = transcriptionStartDisabled(facts);
  const imageStepEnabled = facts.image && facts.inShell && !!facts.currentPath && facts.imageListCanStep;
  if (facts.toolbarEditing) {
    return { disabledActions: null, transcriptRunDisabled, imageStepEnabled };
  }
  const { ready, audio, image, inShell, currentPath } = facts;
  const imageSearch = facts.imageSearchActive;
  const disabledActions = {
    memo: !ready || !audio,
    trim: !ready || audio || image || facts.trimExporting || !inShell || !currentPath,
    "prev-track": !canStep,
    "next-track": !canStep,
    shuffle: !canStep || facts.audioList.length < 2,
    "image-search": !ready || audio || image || imageSearch || facts.imageSearchUploading,
    screenshot: !ready || audio || image || imageSearch,
    upscale:
      !ready ||
      audio ||
      image ||
      !inShell ||
      !currentPath ||
      facts.upscaleRunning ||
      facts.upscaleDialogOpen ||
      facts.transcriptionRunning,
    transcript: transcriptRunDisabled || image,
    fullscreen: !facts.open || image,
  };
  return { disabledActions, transcriptRunDisabled, imageStepEnabled };
}
