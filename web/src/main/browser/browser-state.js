// The file browser's page state, one per page. The serial numbers drop stale
// work: every listing request raises listingSerial, every redraw of the list
// raises renderSerial, and loaders stop when theirs moved on. staleUpTo is
// the last listing request made before a file operation changed the listed
// folder off screen, or null while the list shows the folder as it is.
// requestedFolder is the folder of the last listing request while its answer
// is awaited, else null.
export const browserState = {
  currentFolder: null,
  currentParent: null,
  entries: [],
  searchText: "",
  viewMode: "list",
  showHidden: false,
  places: [],
  placesLoaded: false,
  desktopFolder: null,
  pendingReveal: null,
  listingSerial: 0,
  renderSerial: 0,
  staleUpTo: null,
  requestedFolder: null,
};

// The locale that lower-cases names for the filter and the name checks.
export function pageLocale() {
  return document.documentElement.lang || "ja";
}
