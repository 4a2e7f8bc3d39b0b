// The file browser's pure rules: stored settings, listing items, the filter
// and its status line, the current place, hidden names.

export const VIEW_MODES = ["list", "tiles", "icons", "large-icons"];
export const VIEW_MODE_KEY = "videoplayer.fileBrowserView.v2";
const OLD_VIEW_MODE_KEY = "videoplayer.fileBrowserView.v1";
export const SHOW_HIDDEN_KEY = "videoplayer.fileBrowserShowHidden.v1";

// Thumbnails in these modes; media details and folder sizes in the first two.
export const THUMBNAIL_MODES = ["tiles", "icons", "large-icons"];
export const DETAIL_MODES = ["list", "tiles"];

export const isViewMode = (value) => VIEW_MODES.includes(value);

function stored(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readViewMode(storage) {
  const current = stored(storage, VIEW_MODE_KEY);
  if (isViewMode(current)) return current;
  const old = stored(storage, OLD_VIEW_MODE_KEY);
  return isViewMode(old) ? old : "list";
}

export function readShowHidden(storage) {
  return stored(storage, SHOW_HIDDEN_KEY) === "1";
}

export function storeSetting(storage, key, value) {
  try {
    storage?.setItem(key, value);
  } catch {
    // The setting then lasts for this page only.
  }
}

// One `BrowserItem` per listed entry; anything but "dir" counts as a file.
export function toBrowserItem(entry) {
  return {
    path: String(entry?.path ?? ""),
    name: String(entry?.name ?? ""),
    kind: entry?.kind === "dir" ? "dir" : "file",
    sizeBytes: typeof entry?.size_bytes === "number" ? entry.size_bytes : null,
  };
}

export function toBrowserItems(entries) {
  return Array.isArray(entries) ? entries.filter((e) => e && typeof e === "object").map(toBrowserItem) : [];
}

// The entries whose name holds the trimmed search text, ignoring case for
// the page's locale; the listing's order stays.
export function filterEntries(entries, searchText, locale) {
  const needle = String(searchText ?? "").trim().toLocaleLowerCase(locale);
  if (needle === "") return entries;
  return entries.filter((item) => lowerCaseName(item, locale).includes(needle));
}

// Each listed item's name lower-cased for a locale, kept while the item
// lives, so that each keystroke in the filter does not lower-case a large
// folder's names again.
const lowerCaseNames = new WeakMap();

function lowerCaseName(item, locale) {
  const kept = lowerCaseNames.get(item);
  if (kept && kept.locale === locale && kept.name === item.name) return kept.lowerCase;
  const lowerCase = item.name.toLocaleLowerCase(locale);
  lowerCaseNames.set(item, { locale, name: item.name, lowerCase });
  return lowerCase;
}

// The browser's status line for a drawn listing: a text key and arguments.
export function listingStatus(entries, shown, searchText) {
  const search = String(searchText ?? "").trim();
  if (entries.length === 0) return { key: "このフォルダに表示できる項目がありません。", args: [] };
  if (search !== "" && shown.length === 0) return { key: "「{0}」に一致する項目はありません。", args: [search] };
  const folders = shown.filter((item) => item.kind === "dir").length;
  const files = shown.length - folders;
  if (search !== "") {
    return { key: "検索結果: フォルダ {0}・ファイル {1}（全 {2} 件中）", args: [folders, files, entries.length] };
  }
  return { key: "フォルダ {0}・ファイル {1}", args: [folders, files] };
}

export function isHiddenName(name) {
  const trimmed = String(name ?? "").trim();
  const lower = trimmed.toLowerCase();
  return trimmed.startsWith(".") || lower === "thumbs.db" || lower === "desktop.ini";
}

// The comparison form of a path: the path as written without a trailing "/".
export function comparablePath(path) {
  return String(path ?? "").replace(/\/+$/, "");
}

// Whether `folder` is `place` or lies below it.
export function isInsidePlace(folder, place) {
  const f = comparablePath(folder);
  const p = comparablePath(place);
  return f === p || f.startsWith(`${p}/`);
}

// The place path that holds the folder: the longest candidate, the later one
// of equally long candidates; null when none holds it.
export function currentPlacePath(placePaths, folder) {
  let best = null;
  for (const path of placePaths) {
    if (!path || !isInsidePlace(folder, path)) continue;
    if (best === null || comparablePath(path).length >= comparablePath(best).length) best = path;
  }
  return best;
}

export const PLACE_LABELS = {
  desktop: "デスクトップ",
  downloads: "ダウンロード",
  documents: "ドキュメント",
  pictures: "ピクチャ",
  music: "ミュージック",
  videos: "ビデオ",
};

// The page's own label for a known folder (a text key), else the back end's.
export function placeLabelKey(place) {
  return Object.hasOwn(PLACE_LABELS, place.id) ? PLACE_LABELS[place.id] : null;
}

// Places from the answer: favourites and devices in the answer's order.
export function splitPlaces(answer) {
  const places = Array.isArray(answer?.places)
    ? answer.places.filter((p) => p && typeof p === "object" && typeof p.id === "string")
    : [];
  return {
    places,
    favorites: places.filter((p) => p.group === "favorites"),
    devices: places.filter((p) => p.group === "devices"),
  };
}
