// Pure rules of the file operations: the selection, move targets, the name
// dialog's suggestions, the delete confirmation and its summary, and the
// placement of the context menu.

export const DRAG_START_DISTANCE = 6;
export const MARQUEE_EDGE = 28;
export const MARQUEE_SCROLL_STEP = 18;
export const MENU_MIN_WIDTH = 160;
export const MENU_MIN_HEIGHT = 40;
export const MENU_MARGIN = 8;
export const MENU_GRACE_MS = 250;
export const FAILURE_STATUS_MS = 5000;

// Paths are compared as they are written (see samePath).
const normal = (path) => String(path ?? "");

export function emptySelection() {
  return { paths: [], anchor: null, scope: null };
}

function settled(selection) {
  if (selection.paths.length === 0) return emptySelection();
  return selection;
}

const contains = (paths, path) => paths.some((p) => normal(p) === normal(path));

// A click with Shift, Ctrl or Meta on `path` of the list `scope`, whose item
// paths in document order are `order`.
export function selectWithModifiersState(selection, { path, scope, shift, toggle }, order) {
  let current = selection.scope === scope ? selection : { ...emptySelection(), scope };
  const alone = { paths: [path], anchor: path, scope };
  if (shift && current.anchor !== null) {
    const from = order.findIndex((p) => normal(p) === normal(current.anchor));
    const to = order.findIndex((p) => normal(p) === normal(path));
    if (from < 0 || to < 0) return alone;
    const range = order.slice(Math.min(from, to), Math.max(from, to) + 1);
    const paths = toggle ? [...current.paths, ...range.filter((p) => !contains(current.paths, p))] : range;
    return settled({ paths, anchor: current.anchor, scope });
  }
  if (toggle) {
    const paths = contains(current.paths, path)
      ? current.paths.filter((p) => normal(p) !== normal(path))
      : [...current.paths, path];
    return settled({ paths, anchor: path, scope });
  }
  return alone;
}

export function isPathSelected(selection, path) {
  return contains(selection.paths, path);
}

// Drops the selected paths of `scope` that are no longer listed.
export function pruneSelectionState(selection, scope, listedPaths) {
  if (selection.scope !== scope) return selection;
  const listed = new Set(listedPaths.map(normal));
  const paths = selection.paths.filter((p) => listed.has(normal(p)));
  if (paths.length === 0) return emptySelection();
  const anchor = selection.anchor !== null && listed.has(normal(selection.anchor)) ? selection.anchor : paths[0];
  return { paths, anchor, scope };
}

// The selection while a marquee sweeps `hits` (in document order).
export function marqueeSelectionState(base, hits, additive, scope) {
  const paths = additive ? [...base, ...hits.filter((p) => !contains(base, p))] : [...hits];
  if (paths.length === 0) return emptySelection();
  return { paths, anchor: paths[paths.length - 1], scope };
}

// Touching edges count as intersecting.
export function rectsIntersect(a, b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// How far a marquee scrolls its list for a pointer at `y`.
export function marqueeScrollStep(y, listTop, listBottom) {
  if (y < listTop + MARQUEE_EDGE) return -MARQUEE_SCROLL_STEP;
  if (y > listBottom - MARQUEE_EDGE) return MARQUEE_SCROLL_STEP;
  return 0;
}

export function travelled(start, x, y) {
  return Math.hypot(x - start.x, y - start.y) >= DRAG_START_DISTANCE;
}

// The folder that holds `path`, written with the path's own separators; null
// when the path has no folder part.
export function parentPath(path) {
  const text = String(path ?? "");
  const slashed = text.replaceAll("\\", "/").replace(/\/+$/, "");
  const slash = slashed.lastIndexOf("/");
  if (slash < 0) return null;
  let parent = slash === 0 ? "/" : slashed.slice(0, slash);
  if (/^[A-Za-z]:$/.test(parent)) parent += "/";
  return text.includes("\\") ? parent.replaceAll("/", "\\") : parent;
}

// Whether `source` may be moved into the folder `dest`.
export function canMoveTo(source, kind, dest) {
  if (!source || !dest) return false;
  if (normal(source) === normal(dest)) return false;
  const folder = (p) => normal(p).replace(/\/+$/, "");
  if (kind === "dir") {
    const s = folder(source);
    const d = folder(dest);
    if (d === s || d.startsWith(`${s}/`)) return false;
  }
  const parent = parentPath(source);
  if (parent !== null && folder(parent) === folder(dest)) return false;
  return true;
}

// The proposed name of a new folder: `base`, else `base (n)` for the first
// free n from 2 to 999, else `base (now)`. Only folder names count.
export function suggestFolderName(base, folderNames, locale, now = Date.now()) {
  const taken = new Set(folderNames.map((name) => name.toLocaleLowerCase(locale)));
  const free = (name) => !taken.has(name.toLocaleLowerCase(locale));
  if (free(base)) return base;
  for (let number = 2; number <= 999; number += 1) {
    const name = `${base} (${number})`;
    if (free(name)) return name;
  }
  return `${base} (${now})`;
}

// The part of a name the rename field selects: the stem before the last
// dot, or the whole name when that dot is the first character or absent.
export function renameSelectionRange(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? [0, dot] : [0, name.length];
}

// Paths to delete: blank ones and repeats dropped, order kept.
export function uniquePaths(paths) {
  const out = [];
  for (const path of paths) {
    if (typeof path !== "string" || path.trim() === "" || contains(out, path)) continue;
    out.push(path);
  }
  return out;
}

// The two lines of the delete question (text keys with arguments).
export function deleteQuestion(paths, isFolder, fileNameOf) {
  const undo = { key: "この操作は取り消せません。", args: [] };
  if (paths.length === 1) {
    const name = fileNameOf(paths[0]);
    const key = isFolder(paths[0]) ? "フォルダ「{0}」を削除しますか？" : "ファイル「{0}」を削除しますか？";
    return [{ key, args: [name] }, undo];
  }
  return [{ key: "{0} 件の項目を削除しますか？", args: [paths.length] }, undo];
}

// The status after a batch delete: {key, args, clearAfter} or, when nothing
// was deleted, {error} with the last failure to show.
export function deleteSummary({ requested, deleted, lastError }, fileNameOf) {
  const failed = requested.length - deleted.length;
  if (failed === 0) {
    if (requested.length === 1) return { key: "削除しました: {0}", args: [fileNameOf(requested[0])], clearAfter: true };
    return { key: "{0} 件を削除しました", args: [requested.length], clearAfter: true };
  }
  if (deleted.length > 0) {
    return { key: "{0} 件を削除しました（失敗 {1} 件）", args: [deleted.length, failed], clearAfter: FAILURE_STATUS_MS };
  }
  return { error: lastError, clearAfter: FAILURE_STATUS_MS };
}

// What the page does after a batch delete. Only entries that were really
// deleted leave the list, and the text stage closes only when its own file
// is gone, so a failed deletion never loses unsaved text or hides a file
// that still exists.
export function deleteFollowUp({ deleted, textPath, mediaPath, requested }) {
  const textDeleted = textPath !== null && contains(deleted, textPath);
  return {
    dropPaths: [...deleted],
    closeTextStage: textDeleted,
    closeMedia: !textDeleted && mediaPath !== null && contains(requested, mediaPath),
  };
}

// The neighbour to reveal after the entry at `index` of `shown` goes: the
// next entry, else the previous one.
export function neighbourPath(shown, path) {
  const index = shown.findIndex((item) => normal(item.path) === normal(path));
  if (index < 0) return null;
  return shown[index + 1]?.path ?? shown[index - 1]?.path ?? null;
}

// The context menu's top-left corner: at the pointer, kept inside the window.
export function contextMenuPosition(x, y, size, windowSize) {
  const width = Math.max(size.width, MENU_MIN_WIDTH);
  const height = Math.max(size.height, MENU_MIN_HEIGHT);
  return {
    left: Math.max(MENU_MARGIN, Math.min(x, windowSize.width - width - MENU_MARGIN)),
    top: Math.max(MENU_MARGIN, Math.min(y, windowSize.height - height - MENU_MARGIN)),
  };
}

// Which items the context menu offers for `count` targets.
export function contextMenuItems(mode, count, targetName) {
  if (mode === "empty") return { newFolder: true, extract: false, rename: false, remove: false, count: 1 };
  return {
    newFolder: false,
    extract: count === 1 && /\.zip$/i.test(String(targetName ?? "").trim()),
    rename: count === 1,
    remove: true,
    count,
  };
}
