// The picture on the image stage, one load at a time. A picture that the
// next open replaced while it was still decoding stayed held by the web
// engine, so quick key presses through large photos grew the web process by
// the pictures they left behind. While the stage's picture loads, a newer
// open's picture waits, and takes the stage once that picture has loaded and
// is decoded, or once it has had STAGE_PICTURE_WAIT_MS, whichever comes
// first: a photo that takes seconds to decode, or a file system that never
// answers, does not hold the stage under the next file's name. A waiting
// picture that a still newer open replaces is never started. The open file,
// its name and the image list follow every open at once.

// Longer than a 3000 × 2000 AVIF photo takes to load and decode while keys
// step through a folder, so quick stepping still leaves no decode behind.
export const STAGE_PICTURE_WAIT_MS = 1000;

let stage = null;
let waitingUrl = null;
// Whether the stage's picture is still loading or decoding within its time.
let busy = false;
let busyTimer = 0;

export function attachStagePicture(image) {
  stage = image;
}

// Whether the stage still shows the picture of an image opened before the
// open one, whose own picture waits.
export const stagePictureWaiting = () => waitingUrl !== null;

export function setStagePicture(url) {
  if (stage.getAttribute("src") === url) {
    waitingUrl = null;
    return;
  }
  if (busy && stage.getAttribute("src")) {
    waitingUrl = url;
    return;
  }
  waitingUrl = null;
  startLoad(url);
}

function startLoad(url) {
  busy = true;
  clearTimeout(busyTimer);
  busyTimer = setTimeout(() => endWait(url), STAGE_PICTURE_WAIT_MS);
  stage.src = url;
}

// The stage's picture has ended loading, `decoded` settling once it is
// decoded too. True when it is the open image's picture, false when a
// waiting picture is to take the stage once `decoded` settles.
export function stagePictureLoaded(decoded) {
  const shown = stage.getAttribute("src");
  const openImageShown = waitingUrl === null;
  (openImageShown ? Promise.resolve() : decoded()).catch(() => {}).then(() => endWait(shown));
  return openImageShown;
}

// The stage's picture failed to load. True when it is the open image's.
export function stagePictureFailed() {
  const shown = stage.getAttribute("src");
  Promise.resolve().then(() => endWait(shown));
  return waitingUrl === null;
}

// The load of `url` is over, or has had its time: a waiting picture takes
// the stage.
function endWait(url) {
  if (stage.getAttribute("src") !== url) return;
  clearTimeout(busyTimer);
  busy = false;
  if (waitingUrl !== null) setStagePicture(waitingUrl);
}

export function dropStagePicture() {
  clearTimeout(busyTimer);
  busy = false;
  waitingUrl = null;
  stage.removeAttribute("src");
}
