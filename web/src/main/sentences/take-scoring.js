// From the kept microphone buffers to a score: the hand-off (join, 16 kHz,
// the spoken span, the request's samples), the recognition by the back end
// and the scoring, each timed so that the benchmark can split the time from
// stop to score. The WAV of the take serves only to play it back, so the
// page makes it while the recognition runs.
import { scoreSpokenWords, speechSpanSeconds } from "./spoken-score.js";
import { joinBuffers, requestSamples, resampleTo16k } from "./take-audio.js";

export { wavBytes } from "./take-audio.js";

export const MIN_SPEECH_SECONDS = 0.3;

// {samples (16 kHz), span (seconds), request (the samples as the
// recognition request carries them)}
export function prepareTake(buffers, rate) {
  const samples = resampleTo16k(joinBuffers(buffers), rate);
  return { samples, span: speechSpanSeconds(samples), request: requestSamples(samples) };
}

// recognize({samples, language}) -> text. Resolves {result, recognized,
// times}; the request has left when this returns its promise.
export async function recognizeAndScore(take, sentence, language, recognize, now = () => performance.now()) {
  const started = now();
  const recognized = await recognize({ samples: take.request, language });
  const recognizedAt = now();
  const result = scoreSpokenWords(sentence, recognized);
  return { result, recognized, times: { recognition: recognizedAt - started, scoring: now() - recognizedAt } };
}
