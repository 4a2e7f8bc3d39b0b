import assert from "node:assert/strict";
import { test } from "node:test";
import { requestSamples, resampleTo16k, wavBytes } from "../../../web/src/main/sentences/take-audio.js";

test("resampling to 16 kHz: counts, averages and silence", () => {
  assert.equal(resampleTo16k(new Float32Array(48000).fill(0.25), 48000).length, 16000);
  assert.equal(resampleTo16k(new Float32Array(44100), 44100).length, 16000);
  assert.equal(resampleTo16k(new Float32Array(0), 48000).length, 0);
  assert.ok(resampleTo16k(new Float32Array(44100), 44100).every((x) => x === 0), "silence stays silent");

  // 48 kHz: each output is the mean of three inputs.
  const ramp = Float32Array.from({ length: 9 }, (_, k) => k);
  assert.deepEqual([...resampleTo16k(ramp, 48000)], [1, 4, 7]);
  // 44.1 kHz: spans overlap: output 1 takes inputs 2..5 (from floor(2.75625) up to 5.5125).
  const ramp441 = Float32Array.from({ length: 12 }, (_, k) => k);
  const out = resampleTo16k(ramp441, 44100);
  assert.equal(out.length, 4);
  assert.deepEqual([...out].slice(0, 2), [1, 3.5]);
  // 16 kHz is kept as it is; at 8 kHz an output between two inputs is their mean.
  assert.deepEqual([...resampleTo16k(Float32Array.of(0.5, -0.5), 16000)], [0.5, -0.5]);
  assert.deepEqual([...resampleTo16k(Float32Array.of(0.5, -0.5), 8000)], [0.5, 0, -0.5, -0.5]);
});

test("the WAV header of a 16 kHz mono 16-bit take", () => {
  const bytes = wavBytes(new Float32Array(3));
  assert.equal(bytes.length, 50);
  const view = new DataView(bytes.buffer);
  const text = (offset) => String.fromCharCode(...bytes.slice(offset, offset + 4));
  assert.equal(text(0), "RIFF");
  assert.equal(view.getUint32(4, true), 42);
  assert.equal(text(8), "WAVE");
  assert.equal(text(12), "fmt ");
  assert.deepEqual(
    [view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true), view.getUint32(24, true),
      view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true)],
    [16, 1, 1, 16000, 32000, 2, 16],
  );
  assert.equal(text(36), "data");
  assert.equal(view.getUint32(40, true), 6);
});

test("WAV samples: limited to -1..1, negative × 32768, others × 32767, cut toward zero", () => {
  const input = Float32Array.of(0, 1, -1, 2.5, -3, 0.5, -0.5, 0.00002, -0.00002);
  const bytes = wavBytes(input);
  const view = new DataView(bytes.buffer);
  const samples = Array.from({ length: input.length }, (_, k) => view.getInt16(44 + 2 * k, true));
  assert.deepEqual(samples, [0, 32767, -32768, 32767, -32768, 16383, -16384, 0, 0]);
});

test("request samples are rounded to four decimals", () => {
  assert.deepEqual(requestSamples(Float32Array.of(0.123456, -0.5, 1)), [0.1235, -0.5, 1]);
});
