// A picture that a browser item draws from its file (an image format the back
// end makes no thumbnails of) holds a whole photo's decoded pixels. Such a
// picture keeps its source only while its item is in or near the list's view,
// two views above and below, and takes it again as it comes back, so that the
// web process holds the pixels of a band of items however many the folder has.
const KEEP_VIEW = "200% 0px";

// Gives a watched picture its kept source `src` while it is near the view
// (`isIntersecting`), and takes it away while it is not.
export function keepSourceWhileNear(image, isIntersecting, src) {
  if (!isIntersecting) image.removeAttribute("src");
  else if (image.getAttribute("src") !== src) image.src = src;
}

// Watches pictures against the view of the scrolling `root`.
export function pictureKeeper(root) {
  const sources = new WeakMap();
  const observer = new IntersectionObserver(
    (entries) => {
      for (const { target, isIntersecting } of entries) {
        if (target.isConnected) keepSourceWhileNear(target, isIntersecting, sources.get(target));
        else observer.unobserve(target);
      }
    },
    { root, rootMargin: KEEP_VIEW },
  );
  return {
    // Keeps the picture's present source while it is near the view.
    keep(image) {
      sources.set(image, image.getAttribute("src"));
      observer.observe(image);
    },
    // Stops watching every picture: the list is drawn anew.
    forgetAll() {
      observer.disconnect();
    },
    // Watches again a kept picture that is drawn again after forgetAll.
    watchAgain(image) {
      if (sources.has(image)) observer.observe(image);
    },
  };
}
