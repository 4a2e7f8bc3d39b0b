// Recording from the microphone: one channel with echo cancellation, noise
// suppression and automatic gain, read as raw samples through a processing
// node whose output is silence. Only one recording runs in the page; it is
// released when its owner cancels it, when the file changes and when the
// page goes away.
const BUFFER_SIZE = 4096;

let current = null;

export function microphoneAvailable() {
  return typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function";
}

function release(recording) {
  if (recording.released) return;
  recording.released = true;
  recording.processor.onaudioprocess = null;
  recording.source.disconnect();
  recording.processor.disconnect();
  for (const track of recording.stream.getTracks()) track.stop();
  recording.context.close().catch(() => {});
  if (current === recording) current = null;
}

// Opens the microphone; the recording keeps buffers only after keep().
// Resolves with {rate, keep(), finish() -> {buffers, rate}, cancel()}.
export async function openMicrophone() {
  releaseMicrophone();
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true, channelCount: 1 },
  });
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const processor = context.createScriptProcessor(BUFFER_SIZE, 1, 1);
  const recording = { stream, context, source, processor, buffers: [], keeping: false, released: false };
  processor.onaudioprocess = (event) => {
    if (recording.keeping) recording.buffers.push(new Float32Array(event.inputBuffer.getChannelData(0)));
    event.outputBuffer.getChannelData(0).fill(0);
  };
  source.connect(processor);
  processor.connect(context.destination);
  current = recording;
  return {
    rate: context.sampleRate,
    keep() {
      recording.keeping = true;
    },
    // Stops and releases the microphone; the kept buffers in order.
    finish() {
      release(recording);
      return { buffers: recording.buffers, rate: context.sampleRate };
    },
    cancel() {
      release(recording);
    },
    get released() {
      return recording.released;
    },
  };
}

export function releaseMicrophone() {
  if (current) release(current);
}

export function microphoneInUse() {
  return current !== null;
}

export function initMicrophone() {
  window.addEventListener("pagehide", releaseMicrophone);
}
