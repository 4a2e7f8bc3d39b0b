// Services that other page parts lend the file browser pages: the transcript
// display (parsing an SRT text, showing segments and their Japanese lines,
// the shown and in-memory transcripts) and the study-time counting. A part
// sets its entry when it starts; while an entry is null the feature that
// needs it is left out (no companion transcript is shown, no study
// interaction is counted).
export const laterServices = {
  // {parseTranscriptSrt(text) -> {segments, ja}, showTranscript(segments),
  //  showTranscriptTranslation(lines), shownTranscript() -> segments,
  //  hasTranscriptInMemory(path) -> bool}
  transcript: null,
  // () : marks study interaction while an audio file is open and loaded.
  markStudyInteraction: null,
};

export function markStudyInteraction() {
  laterServices.markStudyInteraction?.();
}
