// A thumbnail picture in a browser item's icon slot, fitted to the box of the
// large-icons mode.
import { browserState } from "./browser-state.js";
import { icon } from "./icons.js";
import { fitWithin } from "./item-rules.js";

const LARGE_ICON_BOX = { width: 160, height: 168 };

export function fitThumbnail(image) {
  if (browserState.viewMode !== "large-icons" || !image.naturalWidth || !image.naturalHeight) {
    image.style.removeProperty("width");
    image.style.removeProperty("height");
    return;
  }
  const box = image.parentElement?.getBoundingClientRect();
  const width = box && box.width > 0 ? box.width : LARGE_ICON_BOX.width;
  const height = box && box.height > 0 ? box.height : LARGE_ICON_BOX.height;
  const size = fitWithin(image.naturalWidth, image.naturalHeight, width, height, true);
  image.style.width = `${size.width}px`;
  image.style.height = `${size.height}px`;
}

// Puts a picture into the item's icon slot; a picture that fails to load
// gives the media icon back. Pictures load lazily, except those a loader
// delivers to the first screen: WebKitGTK's lazy loader holds them back for
// seconds while a large folder's thumbnails keep arriving. Answers the
// picture.
export function setThumbnail(element, iconSlot, url, eager = false) {
  const image = document.createElement("img");
  image.className = "file-browser-thumb";
  image.alt = "";
  image.decoding = "async";
  image.loading = eager ? "eager" : "lazy";
  image.draggable = false;
  image.addEventListener("load", () => fitThumbnail(image));
  image.addEventListener(
    "error",
    () => {
      element.classList.remove("has-thumb");
      iconSlot.replaceChildren(icon("media"));
    },
    { once: true },
  );
  image.src = url;
  iconSlot.replaceChildren(image);
  element.classList.add("has-thumb");
  return image;
}
