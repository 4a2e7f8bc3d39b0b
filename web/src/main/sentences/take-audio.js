// The recorded take as the back end and the player need it: 16 kHz mono
// samples and a 16-bit PCM WAV file of them.
export const TAKE_RATE = 16000;

// Averages the input over each output sample's span of the input.
export function resampleTo16k(samples, rate) {
  if (rate === TAKE_RATE) return Float32Array.from(samples);
  const n = samples.length;
  const step = rate / TAKE_RATE;
  const width = Math.max(1, step);
  const out = new Float32Array(Math.floor(n / step));
  for (let k = 0; k < out.length; k += 1) {
    const from = Math.floor(k * step);
    const to = Math.min(n, k * step + width);
    let sum = 0;
    let count = 0;
    for (let i = from; i < to; i += 1) {
      sum += samples[i];
      count += 1;
    }
    out[k] = count === 0 ? 0 : sum / count;
  }
  return out;
}

export function joinBuffers(buffers) {
  const total = buffers.reduce((sum, buffer) => sum + buffer.length, 0);
  const joined = new Float32Array(total);
  let offset = 0;
  for (const buffer of buffers) {
    joined.set(buffer, offset);
    offset += buffer.length;
  }
  return joined;
}

function pcm16(sample) {
  const limited = Math.min(1, Math.max(-1, sample));
  return Math.trunc(limited < 0 ? limited * 32768 : limited * 32767);
}

// A mono 16 kHz, 16-bit PCM WAV file: 44-byte header, then the samples.
export function wavBytes(samples) {
  const n = samples.length;
  const bytes = new ArrayBuffer(44 + 2 * n);
  const view = new DataView(bytes);
  const text = (offset, value) => [...value].forEach((c, k) => view.setUint8(offset + k, c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 36 + 2 * n, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, TAKE_RATE, true);
  view.setUint32(28, TAKE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, 2 * n, true);
  for (let k = 0; k < n; k += 1) view.setInt16(44 + 2 * k, pcm16(samples[k]), true);
  return new Uint8Array(bytes);
}

// The samples as the recognition request carries them: four decimals.
export function requestSamples(samples) {
  const out = new Array(samples.length);
  for (let k = 0; k < samples.length; k += 1) out[k] = Math.round(samples[k] * 10000) / 10000;
  return out;
}
