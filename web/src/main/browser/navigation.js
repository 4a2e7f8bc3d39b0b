// The file browser's navigation: the places column, the listing of one folder
// in four view modes, the name filter, the hidden-files setting and the return
// to the list. Stale listings are dropped by their serial. What an activated
// item does is the browser page's job (browser-page.js).
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { backToList } from "../back-to-list.js";
import { requireElement, requireElements } from "../dom.js";
import { errorText } from "../error-text.js";
import { fileVersions } from "../file-versions.js";
import { samePath } from "../media-kinds.js";
import {
  currentPlacePath,
  filterEntries,
  isHiddenName,
  isViewMode,
  listingStatus,
  placeLabelKey,
  readShowHidden,
  readViewMode,
  SHOW_HIDDEN_KEY,
  splitPlaces,
  storeSetting,
  toBrowserItems,
  VIEW_MODE_KEY,
  VIEW_MODES,
} from "./browser-rules.js";
import { provideBandGeometry } from "./band-geometry.js";
import { browserState, pageLocale } from "./browser-state.js";
import { consumeSuppressedClick } from "./click-guard.js";
import { drawnGroups } from "./drawn-groups.js";
import {
  beginRedraw,
  fillItemIcon,
  fillKindCell,
  reviveItemRow,
  startDetailProbes,
  takeItemLoads,
} from "./item-visuals.js";
import { nameWrapPieces } from "./item-rules.js";
import { gridColumns } from "./list-groups.js";
import { changesListing, imagesToRecheck, staleAfterChange, staleAfterListing } from "./listing-freshness.js";
import { clearSelection, completeItemsWith, paintSelectionOf, pruneSelection } from "./selection.js";
import { runWorkers } from "./task-pool.js";

const VERSION_READERS = 4;
const VIEW_CLASSES = { list: "is-list", tiles: "is-tiles", icons: "is-icons", "large-icons": "is-large-icons" };

let empty = null;
let fileBrowser = null;
let fallback = null;
let placesColumn = null;
let upButton = null;
let pathLine = null;
let search = null;
let list = null;
let statusLine = null;
let viewButtons = {};
let hiddenRadios = [];
let rows = null;
// The view mode the list's rows were drawn for (null while it is empty).
let drawnViewMode = null;
// Rows built for earlier drawings of the listing `keptRowsListing` in the
// same view, by item, that the drawing under way may take again.
let keptRows = new Map();
let keptRowsListing = null;

// Each drawn item's BrowserItem, and the drawn item of each path.
const itemOf = new WeakMap();
const drawnElements = new Map();
// The listing's entries by path, made again for each new entries array.
let indexedEntries = null;
let entriesByPath = new Map();

export function initNavigation() {
  empty = requireElement("#empty");
  fileBrowser = requireElement("#file-browser");
  fallback = requireElement("#empty-fallback");
  placesColumn = requireElement("#file-browser-places");
  upButton = requireElement("#file-browser-up");
  pathLine = requireElement("#file-browser-path");
  search = requireElement("#file-browser-search");
  list = requireElement("#file-browser-list");
  statusLine = requireElement("#file-browser-status");
  viewButtons = Object.fromEntries(VIEW_MODES.map((mode) => [mode, requireElement(`#file-browser-view-${mode}`)]));
  hiddenRadios = requireElements('input[name="show-hidden-files"]');
  rows = drawnGroups(list, { buildRow, rowsBuilt: rowLoads });
  completeItemsWith("browser", () => rows.complete());
  provideBandGeometry("browser", () => rows.bandGeometry());
  // The icon views' grid gets another number of columns as the list's
  // width changes.
  new ResizeObserver(regroupRows).observe(list);

  browserState.viewMode = readViewMode(globalThis.localStorage);
  browserState.showHidden = readShowHidden(globalThis.localStorage);

  upButton.addEventListener("click", () => {
    if (consumeSuppressedClick()) return;
    if (browserState.currentParent) openFolder(browserState.currentParent);
  });
  search.addEventListener("input", () => {
    browserState.searchText = search.value;
    rerenderEntries();
  });
  search.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || search.value === "") return;
    event.preventDefault();
    event.stopPropagation();
    search.value = "";
    browserState.searchText = "";
    rerenderEntries();
  });
  for (const [mode, button] of Object.entries(viewButtons)) {
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      setViewMode(mode);
    });
  }
  for (const radio of hiddenRadios) {
    radio.addEventListener("change", () => {
      if (radio.checked) setShowHidden(radio.value === "show");
    });
  }
}

export function browserList() {
  return list;
}

export function itemDataOf(element) {
  return itemOf.get(element) ?? null;
}

// The drawn item of `path`, or null when the list does not show it or has
// not built its row yet.
export function drawnElementOf(path) {
  const element = drawnElements.get(path);
  return element?.isConnected ? element : null;
}

// The listed entry of `path`, whether the filter shows it or not.
export function listedEntryOf(path) {
  if (indexedEntries !== browserState.entries) {
    indexedEntries = browserState.entries;
    entriesByPath = new Map(indexedEntries.map((item) => [item.path, item]));
  }
  return entriesByPath.get(path);
}

function clearList() {
  drawnViewMode = null;
  keptRows = new Map();
  rows.clear();
  drawnElements.clear();
}

// The browser is what the user sees: the start screen with a loaded folder.
export function browserOnScreen() {
  return !empty.hidden && !fileBrowser.hidden && browserState.currentFolder !== null;
}

export function browserShown() {
  return !fileBrowser.hidden;
}

function setBrowserStatus(text) {
  statusLine.textContent = text;
}

function clearSearch() {
  browserState.searchText = "";
  search.value = "";
}

export async function openStartFolder() {
  const desktop = browserState.places.find((place) => place.id === "desktop" && typeof place.path === "string" && place.path);
  if (desktop) {
    browserState.desktopFolder = desktop.path;
    await openFolder(desktop.path);
    return;
  }
  try {
    const path = await invoke("get_desktop_path", {});
    browserState.desktopFolder = path;
    await openFolder(path);
  } catch (error) {
    setBrowserStatus(errorText(error, translateText("デスクトップフォルダを開けませんでした。")));
  }
}

export async function refreshFileBrowser() {
  if (!inDesktopShell()) return;
  await loadPlaces();
  if (browserState.currentFolder !== null) await openFolder(browserState.currentFolder);
  else await openStartFolder();
}

function placeButton(place) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "file-browser-place";
  button.dataset.placeId = place.id;
  const path = typeof place.path === "string" && place.path !== "" ? place.path : null;
  if (path) {
    button.dataset.path = path;
    button.dataset.dropDir = path;
  }
  const key = placeLabelKey(place);
  const label = key ? translateText(key) : String(place.label ?? place.id);
  button.textContent = label;
  button.title = path ?? label;
  button.disabled = !place.available || !path;
  button.addEventListener("click", () => {
    if (consumeSuppressedClick()) return;
    if (path) openFolder(path);
  });
  return button;
}

function paragraph(className, text) {
  const p = document.createElement("p");
  p.className = className;
  p.textContent = text;
  return p;
}

export async function loadPlaces() {
  if (!inDesktopShell()) return;
  let answer;
  try {
    answer = await invoke("list_browser_places", {});
  } catch (error) {
    browserState.places = [];
    browserState.placesLoaded = false;
    placesColumn.replaceChildren(
      paragraph("file-browser-place-empty", errorText(error, translateText("場所一覧を取得できませんでした。"))),
    );
    return;
  }
  const { places, favorites, devices } = splitPlaces(answer);
  browserState.places = places;
  browserState.placesLoaded = true;
  const column = favorites.map(placeButton);
  column.push(paragraph("file-browser-section-title", "USB"));
  if (devices.length > 0) column.push(...devices.map(placeButton));
  else column.push(paragraph("file-browser-place-empty", translateText("USB が接続されていません")));
  placesColumn.replaceChildren(...column);
  markCurrentPlace();
}

function markCurrentPlace() {
  const buttons = [...placesColumn.querySelectorAll(".file-browser-place[data-path]")];
  const current =
    browserState.currentFolder === null
      ? null
      : currentPlacePath(buttons.map((button) => button.dataset.path), browserState.currentFolder);
  for (const button of buttons) button.classList.toggle("is-current", current !== null && button.dataset.path === current);
}

function showBrowser() {
  fileBrowser.hidden = false;
  fallback.hidden = true;
}

// Lists `path` and shows it. With `keepPlace`, a folder listed again keeps
// the list's place: the row at the top of the view stays there.
export async function openFolder(path, { keepPlace = false } = {}) {
  if (!inDesktopShell()) return;
  const sameFolder = browserState.currentFolder !== null && samePath(path, browserState.currentFolder);
  if (!sameFolder) {
    clearSelection();
    clearSearch();
  }
  const place = keepPlace && sameFolder ? rows.rowsInView() : [];
  const serial = ++browserState.listingSerial;
  browserState.requestedFolder = path;
  showBrowser();
  setBrowserStatus(translateText("読み込み中…"));
  browserState.renderSerial += 1;
  clearList();

  let answer;
  try {
    answer = await invoke("list_browser_dir", { path, showHidden: browserState.showHidden });
  } catch (error) {
    if (serial !== browserState.listingSerial) return;
    browserState.requestedFolder = null;
    browserState.entries = [];
    clearSearch();
    setBrowserStatus(errorText(error, translateText("フォルダを読み込めませんでした。")));
    return;
  }
  if (serial !== browserState.listingSerial) return;

  browserState.requestedFolder = null;
  browserState.currentFolder = String(answer?.path ?? path);
  const parent = answer?.parent;
  browserState.currentParent = typeof parent === "string" && parent.trim() !== "" ? parent : null;
  pathLine.textContent = browserState.currentFolder;
  pathLine.title = browserState.currentFolder;
  upButton.disabled = browserState.currentParent === null;
  if (browserState.currentParent !== null) upButton.dataset.dropDir = browserState.currentParent;
  else delete upButton.dataset.dropDir;
  markCurrentPlace();

  browserState.entries = toBrowserItems(answer?.entries);
  browserState.staleUpTo = staleAfterListing(browserState.staleUpTo, serial);
  rerenderEntries();
  keepPlaceOf(place);
  recheckListedImages(serial);
  if (browserState.pendingReveal !== null) {
    const reveal = browserState.pendingReveal;
    browserState.pendingReveal = null;
    revealEntry(reveal);
  }
}

// Scrolls the list so that the first of the rows that were in view (`place`,
// as rowsInView answered them) that is still shown lies where it was.
function keepPlaceOf(place) {
  place.some(({ path, offset }) => rows.placeRow(path, offset));
}

// Reads again the versions of the listed images the page has read before, a
// few at a time until a newer listing is asked for; a changed file's item is
// drawn again (item-visuals.js).
function recheckListedImages(serial) {
  const paths = imagesToRecheck(browserState.entries, fileVersions.known);
  runWorkers(paths, VERSION_READERS, (path) => fileVersions.refresh(path), () => browserState.listingSerial !== serial);
}

// The entries that pass the filter, in the listing's order.
export function shownEntries() {
  return filterEntries(browserState.entries, browserState.searchText, pageLocale());
}

export function rerenderEntries() {
  const shown = shownEntries();
  drawList(shown);
  const status = listingStatus(browserState.entries, shown, browserState.searchText);
  setBrowserStatus(translateText(status.key, ...status.args));
}

// Removes entries from the listing without asking the back end again.
export function dropEntries(paths) {
  browserState.entries = browserState.entries.filter((item) => !paths.some((path) => samePath(path, item.path)));
}

export function syncViewButtons() {
  for (const [mode, button] of Object.entries(viewButtons)) {
    const active = mode === browserState.viewMode;
    button.classList.toggle("is-active", active);
    button.setAttribute("aria-pressed", String(active));
  }
  for (const [mode, className] of Object.entries(VIEW_CLASSES)) {
    list.classList.toggle(className, mode === browserState.viewMode);
  }
}

export function syncHiddenRadios() {
  for (const radio of hiddenRadios) radio.checked = (radio.value === "show") === browserState.showHidden;
}

function drawItem(item) {
  const element = document.createElement("div");
  element.className = `file-browser-item ${item.kind === "dir" ? "is-dir" : "is-file"}`;
  element.dataset.path = item.path;
  element.dataset.kind = item.kind;
  if (item.kind === "dir") element.dataset.dropDir = item.path;
  element.title = item.path;
  element.tabIndex = 0;
  element.setAttribute("role", "listitem");
  element.draggable = false;
  if (isHiddenName(item.name)) element.classList.add("is-hidden-entry");

  const iconSlot = document.createElement("span");
  iconSlot.className = "file-browser-icon";
  iconSlot.setAttribute("aria-hidden", "true");
  const name = document.createElement("span");
  name.className = "file-browser-name";
  fillItemName(name, item.name);
  const kind = document.createElement("span");
  kind.className = "file-browser-kind";
  fillItemIcon(element, iconSlot, item);
  fillKindCell(kind, item);
  element.append(iconSlot, name, kind);
  itemOf.set(element, item);
  return element;
}

// An item's row, kept as the drawn element of its path: the row of an
// earlier drawing in the same view when one was kept for the item.
function buildRow(item) {
  let element = keptRows.get(item);
  if (element) {
    keptRows.delete(item);
    reviveItemRow(element, item);
  } else {
    element = drawItem(item);
  }
  drawnElements.set(item.path, element);
  return element;
}

// A group's rows were built: their selection is painted, and their loads
// are taken to start in the list's order.
function rowLoads(items, elements) {
  paintSelectionOf(elements);
  return takeItemLoads(items);
}

// The name as text with wrap points (<wbr>) where the icon modes may break
// it, the extension kept whole; its text stays the name itself.
function fillItemName(element, itemName) {
  const { words, extension } = nameWrapPieces(itemName);
  words.forEach((word, index) => {
    if (index > 0) element.append(document.createElement("wbr"));
    element.append(word);
  });
  if (extension !== "") {
    const tail = document.createElement("span");
    tail.className = "file-browser-extension";
    tail.textContent = extension;
    element.append(document.createElement("wbr"), tail);
  }
}

function drawList(shown) {
  syncViewButtons();
  // A filter keystroke that shows the very rows drawn has nothing to draw.
  if (drawnViewMode === browserState.viewMode && rows.holds(shown, gridColumns(list, browserState.viewMode))) return;
  const kept = rowsToKeep();
  clearList();
  keptRows = kept;
  drawnViewMode = browserState.viewMode;
  browserState.renderSerial += 1;
  beginRedraw();
  rows.draw(shown, gridColumns(list, browserState.viewMode));
  startDetailProbes(new Set(shown));
  pruneSelection("browser", shown.map((item) => item.path));
  // The columns were counted before the list had its rows; a list that
  // does not overflow, or a scroll bar whose width was not known yet, may
  // give the drawn grid another count.
  requestAnimationFrame(regroupRows);
}

// The rows a redraw may take again: in the same view and listing (a filter
// keystroke), each built row of its item, those of earlier drawings not
// taken again included. Building thousands of rows again cost little, but
// each new picture is loaded, decoded and painted again for over a second.
function rowsToKeep() {
  if (drawnViewMode !== browserState.viewMode || keptRowsListing !== browserState.entries) {
    keptRowsListing = browserState.entries;
    return new Map();
  }
  const kept = new Map(keptRows);
  for (const row of rows.builtRows()) kept.set(itemOf.get(row), row);
  return kept;
}

function regroupRows() {
  rows.regroup(gridColumns(list, browserState.viewMode));
}

// Scrolls the item of `path` to the middle of the list, after two frames so
// that a fresh listing has its layout.
export function revealEntry(path) {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      const listed = shownEntries().find((item) => samePath(item.path, path));
      const element = listed && rows.nearRowOf(listed.path);
      if (!element || list.clientHeight === 0) return;
      const listBox = list.getBoundingClientRect();
      const box = element.getBoundingClientRect();
      const middle = list.scrollTop + (box.top - listBox.top) + box.height / 2;
      list.scrollTop = Math.max(0, middle - list.clientHeight / 2);
    }),
  );
}

// Closes the open file and returns to the list, revealing `path` (the file
// that was open when none is given).
export function showFileBrowser(path = null) {
  return backToList(path);
}

// After a file operation that changed `folders`: the list on screen is
// listed again at once (with `keepPlace`, at the place it shows); a list off
// screen that shows one of them is marked stale, so that the way back lists
// it again. A listing of another folder that the user asked for and that has
// not come yet stays asked for: it is asked again only when its folder
// changed.
export function refreshListingAfter(folders, { keepPlace = false } = {}) {
  if (!browserOnScreen()) {
    browserState.staleUpTo = staleAfterChange(browserState, folders);
    return;
  }
  const requested = browserState.requestedFolder;
  if (requested !== null && !samePath(requested, browserState.currentFolder)) {
    if (changesListing(requested, folders)) openFolder(requested);
    return;
  }
  openFolder(browserState.currentFolder, { keepPlace });
}

// The list is on screen again: reveal the path when it is listed and the
// listing is up to date, else load the places and the folder again and
// reveal it there.
export function onListShown(path) {
  if (!inDesktopShell()) return;
  const listed =
    path && browserState.currentFolder !== null && browserState.entries.some((item) => samePath(item.path, path));
  if (listed && browserState.staleUpTo === null) {
    revealEntry(path);
    return;
  }
  browserState.pendingReveal = path ?? null;
  refreshFileBrowser();
}

export function setViewMode(mode) {
  if (!isViewMode(mode)) return;
  browserState.viewMode = mode;
  storeSetting(globalThis.localStorage, VIEW_MODE_KEY, mode);
  syncViewButtons();
  if (browserState.currentFolder !== null) rerenderEntries();
}

export function setShowHidden(show) {
  if (show === browserState.showHidden) {
    syncHiddenRadios();
    return;
  }
  browserState.showHidden = show;
  storeSetting(globalThis.localStorage, SHOW_HIDDEN_KEY, show ? "1" : "0");
  syncHiddenRadios();
  if (browserState.currentFolder !== null) openFolder(browserState.currentFolder);
}
