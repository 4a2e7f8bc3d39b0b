// The browser's probe of a picture's pixel size, and the time limit every
// detail probe runs within, so that one unreadable file (a stalled network
// mount, say) cannot hold a probe slot. The timers, `fetch` and the image
// maker are the page's own unless a test hands others.
import { avifPictureSize } from "./avif-size.js";

export const PROBE_LIMIT_MS = 8000;
const SIZE_POLL_MS = 50;
const AVIF_NAME = /\.avif$/i;
// The start of a file that holds an AVIF picture's header.
const AVIF_HEADER_BYTES = 65536;

const pageTools = () => ({
  fetch: (...args) => globalThis.fetch(...args),
  makeImage: () => new Image(),
  timers: globalThis,
});

// Resolves with what `start(finish, limit)` finishes with, or with null once
// the limit passes; `limit` is an AbortSignal that aborts then, and
// `limit.aborted` tells later steps that nothing waits for them any more.
export function withProbeLimit(start, timers = globalThis) {
  const limit = new AbortController();
  return new Promise((resolve) => {
    const timer = timers.setTimeout(() => finish(null), PROBE_LIMIT_MS);
    function finish(value) {
      if (limit.signal.aborted) return;
      timers.clearTimeout(timer);
      limit.abort();
      resolve(value);
    }
    start(finish, limit.signal);
  });
}

// "1920×1080px" for an AVIF picture whose header tells its size, read from
// the start of its file until `signal` aborts; else null.
async function readAvifSize(url, signal, fetchBytes) {
  try {
    const answer = await fetchBytes(url, { headers: { Range: `bytes=0-${AVIF_HEADER_BYTES - 1}` }, signal });
    if (!answer.ok) return null;
    const size = avifPictureSize(new Uint8Array(await answer.arrayBuffer()));
    return size && `${size.width}×${size.height}px`;
  } catch {
    return null;
  }
}

// "1920×1080px" for the picture at `url` (named `name`), or null, within the
// probe limit. An AVIF picture's size is read from its header first, and
// the web engine is asked only when the header does not tell it. The engine's
// natural size is known once the picture's header has arrived; the rest of a
// camera-size file is not waited for, and dropping the source stops it.
export async function probeImageSize(url, name, tools = pageTools()) {
  const { timers } = tools;
  let image = null;
  let poll = 0;
  const sizeText = () =>
    image.naturalWidth && image.naturalHeight ? `${image.naturalWidth}×${image.naturalHeight}px` : null;
  const text = await withProbeLimit(async (finish, limit) => {
    const headerSize = AVIF_NAME.test(name) ? await readAvifSize(url, limit, tools.fetch) : null;
    if (limit.aborted) return;
    if (headerSize) return finish(headerSize);
    image = tools.makeImage();
    poll = timers.setInterval(() => {
      if (sizeText() !== null) finish(sizeText());
    }, SIZE_POLL_MS);
    image.addEventListener("load", () => finish(sizeText()));
    image.addEventListener("error", () => finish(null));
    image.src = url;
  }, timers);
  timers.clearInterval(poll);
  image?.removeAttribute("src");
  return text;
}
