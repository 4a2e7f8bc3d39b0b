// The waveform analysis of every opened audio file. Inside the shell the page
// decodes only short files itself: the web view's decoding holds the whole
// file as PCM, about 1.1 MB per second of stereo audio on top of 70 MB, so a
// 45-minute file took 3 GB. Longer files, and files whose duration the media
// element cannot tell, are reduced to peaks by the back end with ffmpeg, and
// so is anything the page fails to decode. Outside the shell (a browser file)
// the page's decoding is the only way, up to 48 MiB of file.
// A newer open or a clear raises the generation, and an analysis of an older
// generation ends without any effect.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";
import { setStatus } from "../status-line.js";
import { PEAK_COUNT, reducePeaks } from "./peaks.js";
import { clearPeaks, drawWaveform, setPeaks } from "./waveform-view.js";

const PAGE_DECODE_MAX_BYTES = 50331648;
// About 340 MB of decoding for a stereo file of this length.
const PAGE_DECODE_MAX_SECONDS = 240;
const METADATA_WAIT_MS = 5000;
const TOO_LARGE = "waveform file too large";

// The rate the page decodes at. The decoding runs in an offline context: it
// needs no audio output, whose start can hang while the device is busy.
const DECODE_SAMPLE_RATE = 44100;

let generation = 0;
let video = null;

export function initWaveformAnalysis() {
  video = requireElement("#video");
}

export function clearWaveform() {
  generation += 1;
  clearPeaks();
}

async function readBrowserFile(file) {
  if (file.size > PAGE_DECODE_MAX_BYTES) throw new Error(TOO_LARGE);
  return file.arrayBuffer();
}

async function readShellFile(path) {
  const answer = await invoke("read_waveform_bytes", { path, maxBytes: PAGE_DECODE_MAX_BYTES });
  if (answer instanceof ArrayBuffer) return answer;
  if (ArrayBuffer.isView(answer)) return answer.buffer.slice(answer.byteOffset, answer.byteOffset + answer.byteLength);
  throw new Error("waveform bytes response was invalid");
}

// Reads the body with a limit, so an oversized answer is never held whole.
async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`fetch failed: ${response.status}`);
  const declared = Number(response.headers.get("content-length"));
  if (declared > PAGE_DECODE_MAX_BYTES) throw new Error(TOO_LARGE);
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.byteLength;
    if (length > PAGE_DECODE_MAX_BYTES) {
      reader.cancel().catch(() => {});
      throw new Error(TOO_LARGE);
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes.buffer;
}

async function decodePeaks(bytes) {
  const context = new OfflineAudioContext(1, 1, DECODE_SAMPLE_RATE);
  const audio = await context.decodeAudioData(bytes);
  const channels = Array.from({ length: Math.max(1, audio.numberOfChannels) }, (_, index) =>
    index < audio.numberOfChannels ? audio.getChannelData(index) : new Float32Array(0),
  );
  return reducePeaks(channels, audio.length, PEAK_COUNT);
}

// The duration of the medium the element is loading, NaN when it cannot
// tell within the wait (not playable as is).
function mediaDuration() {
  if (video.readyState >= HTMLMediaElement.HAVE_METADATA) return Promise.resolve(video.duration);
  return new Promise((resolve) => {
    const events = ["loadedmetadata", "error"];
    const finish = () => {
      clearTimeout(timer);
      for (const event of events) video.removeEventListener(event, finish);
      resolve(video.readyState >= HTMLMediaElement.HAVE_METADATA ? video.duration : Number.NaN);
    };
    const timer = setTimeout(finish, METADATA_WAIT_MS);
    for (const event of events) video.addEventListener(event, finish);
  });
}

// Whether the page's own decoding of a file in the shell stays small.
function decodesInPage(duration) {
  return Number.isFinite(duration) && duration > 0 && duration <= PAGE_DECODE_MAX_SECONDS;
}

// The peaks from the page's own decoding; null when the analysis was
// dropped, or when the back end should do it.
async function pagePeaks(url, path, file, current) {
  let bytes;
  if (file) {
    bytes = await readBrowserFile(file);
  } else if (path && inDesktopShell()) {
    const duration = await mediaDuration();
    if (!current() || !decodesInPage(duration)) return null;
    bytes = await readShellFile(path);
  } else {
    bytes = await fetchBytes(url);
  }
  if (!current()) return null;
  return decodePeaks(bytes);
}

async function backEndPeaks(path, current) {
  setStatus(translateText("FFmpeg で波形を解析しています…"));
  await invoke("ensure_ffmpeg", {});
  if (!current()) return null;
  return invoke("get_audio_peaks", { path, peakCount: PEAK_COUNT });
}

// url: the medium's URL; path: its path (null for a browser file); file:
// the browser file (null otherwise).
export async function analyseWaveform(url, path, file) {
  generation += 1;
  const mine = generation;
  const current = () => generation === mine;
  setStatus(translateText("波形を解析しています…"));

  let firstError = null;
  let peaks = null;
  try {
    try {
      peaks = await pagePeaks(url, path, file, current);
    } catch (error) {
      firstError = error;
    }
    if (!current()) return;
    if (!peaks && path && inDesktopShell()) {
      try {
        peaks = await backEndPeaks(path, current);
      } catch (error) {
        firstError = error;
      }
    }
    if (!current()) return;
    if (!peaks) throw firstError ?? new Error(translateText("波形の解析に失敗しました"));
    setPeaks(peaks);
    drawWaveform();
    requestAnimationFrame(() => {
      drawWaveform();
      requestAnimationFrame(drawWaveform);
    });
    setStatus(translateText("波形を表示しました"), true);
  } catch (failure) {
    if (!current()) return;
    const fallback = translateText("波形の解析に失敗しました");
    setStatus(errorText(failure, errorText(firstError, fallback)), true);
  }
}
