// Pictures of the image stage's folder strip. JPEG, PNG, WebP and GIF files
// show the small thumbnail the back end makes (decoded at a fraction of the
// size, cached on disk), asked for when an item comes near the strip's view:
// the full-size file would be fetched and decoded a second time beside the
// open image, a 24-megapixel photo twice over. Other formats show the file.
import { assetUrl, invoke } from "../../shell/core.js";
import { isThumbnailableImage } from "./item-rules.js";
import { imageThumbUrls } from "./item-visuals.js";

const WORKERS = 2;
const NEAR_VIEW = "200px";

const queue = [];
let workers = 0;
let observer = null;

async function loadThumb({ image, path }) {
  if (!image.isConnected) return;
  let url;
  try {
    url = assetUrl(await invoke("get_image_thumbnail", { path }));
    imageThumbUrls.set(path, url);
  } catch {
    url = assetUrl(path);
  }
  if (image.isConnected) image.src = url;
}

async function work() {
  while (queue.length > 0) await loadThumb(queue.shift());
  workers -= 1;
}

function enqueue(job) {
  queue.push(job);
  while (workers < WORKERS && queue.length > 0) {
    workers += 1;
    work();
  }
}

function onNearView(entries) {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    observer.unobserve(entry.target);
    enqueue({ image: entry.target, path: entry.target.dataset.thumbPath });
  }
}

// Forgets the pictures of the strip's previous list.
export function forgetStripThumbs() {
  queue.length = 0;
  observer?.disconnect();
}

// Gives `image` the picture of the image file at `path`, now or once it
// comes near the view (the strip's scrolling clips it).
export function showStripThumb(image, path, name) {
  const cached = imageThumbUrls.get(path);
  if (cached || !isThumbnailableImage(name)) {
    image.src = cached ?? assetUrl(path);
    return;
  }
  observer ??= new IntersectionObserver(onNearView, { rootMargin: NEAR_VIEW });
  image.loading = "eager";
  image.dataset.thumbPath = path;
  observer.observe(image);
}
