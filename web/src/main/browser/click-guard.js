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
