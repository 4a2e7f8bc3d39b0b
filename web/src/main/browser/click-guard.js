// Clicks that must not act where they land.
//
// The click that a browser fires after a drag or a rubber-band gesture ends
// must not open the item under the pointer: the gesture sets the flag, and
// the next click handler of an item, place or the Up button swallows it.
let suppressClick = false;

export function suppressNextClick() {
  suppressClick = true;
}

// True (and the flag cleared) when this click ends a gesture.
export function consumeSuppressedClick() {
  if (!suppressClick) return false;
  suppressClick = false;
  return true;
}

// Ends the guard once the current event has been handled: a click that
// belongs to the gesture comes before it, any later click acts.
export function releaseClickGuardSoon() {
  setTimeout(() => {
    suppressClick = false;
  }, 0);
}

// A click that opens an entry replaces what lay under the pointer (a new
// listing, the image, the text, the audio list), and one that opens another
// track or image of the audio or image list turns the item pressed into the
// open one, so the presses that go on to make it a double-click land on
// something the user never aimed at: they do nothing at all. The system's
// click count tells those presses from a new one: a press's `detail` is
// above 1 only within the desktop's double-click time and distance of the
// press before it.
let openedByClick = false;
let swallowingPress = false;

// Every event of a press after its pointerdown, which decides for them all.
const PRESS_EVENTS = ["mousedown", "pointerup", "mouseup", "click", "dblclick"];

export function noteOpeningClick() {
  openedByClick = true;
}

function swallow(event) {
  event.preventDefault();
  event.stopImmediatePropagation();
}

function onPointerDown(event) {
  swallowingPress = openedByClick && event.detail > 1;
  if (swallowingPress) swallow(event);
  else openedByClick = false;
}

function onPressEvent(event) {
  if (swallowingPress && event.detail > 1) swallow(event);
}

// Listens before every other handler of the page (capture on the window).
export function installOpeningClickGuard(target) {
  target.addEventListener("pointerdown", onPointerDown, true);
  for (const type of PRESS_EVENTS) target.addEventListener(type, onPressEvent, true);
}
