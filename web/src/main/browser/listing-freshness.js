// Whether the file list still shows its folder as the folder is. A file
// operation made while the list is off screen (a rename or a move in the
// image view) changes the listed folder behind the list's back. The list is
// then stale until a listing requested after that change arrives, and the
// way back to the list lists the folder again instead of only scrolling to
// the closed file.
//
// A file another program changed is listed anew with the rest, but the page
// keeps each image's thumbnail, picture and details for the version of the
// file it read. A new listing therefore reads again the version of each
// listed image the page has read one of; a changed version has that image's
// item drawn again with what it shows asked for anew.
import { isImageName } from "../media-kinds.js";
import { comparablePath } from "./browser-rules.js";

// Whether an operation that changed the folders `changed` (nulls allowed)
// changed the listing of the folder `listed`. Folders compare as the page
// writes them, without a trailing "/".
export function changesListing(listed, changed) {
  if (listed === null) return false;
  const key = comparablePath(listed);
  return changed.some((folder) => folder !== null && folder !== undefined && comparablePath(folder) === key);
}

// What a file the page wrote at `path`, in the folder `folder`, asks of a
// list of the folder `listed`: "version" when the list holds the file (its
// item follows the file's new version), "listing" when the file is new to the
// listed folder (the folder is listed again, as after a rename), else null.
export function needAfterWrite(listed, folder, holdsFile) {
  if (holdsFile) return "version";
  return changesListing(listed, [folder]) ? "listing" : null;
}

// The list's staleness after such an operation: every listing requested up
// to `listingSerial` (the last one) shows the folder as it was before it.
// `staleUpTo` is that serial, or null while the list is up to date.
export function staleAfterChange(state, changed) {
  return changesListing(state.currentFolder, changed) ? state.listingSerial : state.staleUpTo;
}

// The staleness once the listing requested as `serial` is shown: a request
// made after the change shows it.
export function staleAfterListing(staleUpTo, serial) {
  return staleUpTo !== null && serial <= staleUpTo ? staleUpTo : null;
}

// The listed images whose versions a new listing reads again: the files
// among `entries` with an image name whose version `knownVersion(path)`
// knows. An image the page has read no version of keeps nothing yet.
export function imagesToRecheck(entries, knownVersion) {
  return entries
    .filter((item) => item.kind === "file" && isImageName(item.name) && knownVersion(item.path) !== undefined)
    .map((item) => item.path);
}
