// The language the scoring asks the recognition for: the transcription's
// stored language, else English.
const TRANSCRIPT_LANGUAGE_KEY = "videoplayer.transcriptLanguage.v1";
const LANGUAGES = new Set(["en", "ko", "es", "de", "fr", "it", "pt", "ja", "zh"]);

export function scoringLanguage() {
  try {
    const stored = localStorage.getItem(TRANSCRIPT_LANGUAGE_KEY);
    return LANGUAGES.has(stored) ? stored : "en";
  } catch {
    return "en";
  }
}
