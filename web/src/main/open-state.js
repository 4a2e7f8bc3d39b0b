// The open file of this page (one per window, in memory only).
export const openState = {
  open: false,
  audio: false,
  image: false,
  // A text file open in the text stage.
  textStage: false,
  // Path as opened; null for a browser file and while nothing is open.
  currentPath: null,
  // Key of the per-file stores: the path, or "file:name:size:mtime".
  mediaKey: null,
  browserFile: null,
  objectUrl: null,
  // Where a video resumes once its metadata is known (set by the resume).
  pendingVideoResume: null,
  // The playable-copy hand-off.
  converting: false,
  conversionPath: null,
  conversionGeneration: 0,
};
