// What an item of the file browser shows beside its name: the kind cell's
// text, and the arithmetic of the page's own frame grab and thumbnail fit.
import { formatBytes } from "./format.js";

const FILE_TAGS = [
  [/\.zip$/i, "ZIP"],
  [/\.txt$/i, "TXT"],
  [/\.cur$/i, "CUR"],
];

export function fileTag(name) {
  const trimmed = String(name ?? "").trim();
  return FILE_TAGS.find(([pattern]) => pattern.test(trimmed))?.[1] ?? null;
}

// The kind cell of an item as {text} or, for a folder in the detail modes
// whose size is unknown, {sizeButton: true}. `mediaInfo` is undefined while a
// detail may still come, null when none could be found.
export function kindCell({ item, detailMode, folderSize, mediaInfo, isMedia, translate }) {
  if (item.kind === "dir") {
    if (typeof folderSize === "number") return { text: formatBytes(folderSize) };
    return detailMode ? { sizeButton: true } : { text: translate("フォルダ") };
  }
  const tag = fileTag(item.name);
  const size = detailMode ? formatBytes(item.sizeBytes) : "";
  if (tag !== null) return { text: size ? `${tag} · ${size}` : tag };
  if (!detailMode) return { text: translate("メディア") };
  let detail = "";
  if (typeof mediaInfo === "string") detail = mediaInfo;
  else if (mediaInfo === undefined && isMedia) detail = "…";
  const parts = [detail, size].filter((part) => part !== "");
  return { text: parts.length > 0 ? parts.join(" · ") : translate("メディア") };
}

// Where the page's frame grab seeks: 10 % in (at most 1 s) for clips longer
// than 1.5 s, a quarter into shorter ones, 0.1 s without a usable duration.
export function frameGrabTime(duration) {
  if (!(typeof duration === "number" && Number.isFinite(duration) && duration > 0)) return 0.1;
  if (duration > 1.5) return Math.min(duration * 0.1, 1);
  return duration * 0.25;
}

// A size that fits the box without enlarging, each side at least 1 px.
export function fitWithin(width, height, boxWidth, boxHeight, enlarge = false) {
  let scale = Math.min(boxWidth / width, boxHeight / height);
  if (!enlarge) scale = Math.min(scale, 1);
  return {
    width: Math.max(1, Math.floor(width * scale)),
    height: Math.max(1, Math.floor(height * scale)),
  };
}

// The tone of a folder preview's icon, by the name of the folder's first file.
export function previewIcon(name) {
  const trimmed = String(name ?? "").trim();
  if (/\.zip$/i.test(trimmed)) return { icon: "zip", tone: "is-zip" };
  if (/\.txt$/i.test(trimmed)) return { icon: "text", tone: "is-text" };
  if (/\.cur$/i.test(trimmed)) return { icon: "cursor", tone: "is-text" };
  return { icon: "media", tone: "is-media" };
}

// Image names the back end thumbnails; other images load as themselves.
export const isThumbnailableImage = (name) => /\.(jpe?g|png|gif|webp)$/i.test(String(name ?? "").trim());

// The back end's refusal of an image whose pixels would not fit its decode
// limit, in both of its languages. The page would decode such a file whole.
const TOO_LARGE_TO_DECODE = "the image is too large to decode (over 512 MiB of pixels)";
const IMAGE_TOO_LARGE_REFUSALS = new Set([
  `画像を読み込めません: ${TOO_LARGE_TO_DECODE}`,
  `Couldn't read the image: ${TOO_LARGE_TO_DECODE}`,
]);

// The picture an image item shows: the back end's thumbnail; null (the item
// keeps its kind's icon) when the back end refused the image for its size;
// the file itself after any other failure. `thumbnail(path)` answers the
// thumbnail's path or rejects with the back end's message; `assetUrl(path)`
// makes a loadable address, `fileUrl(path)` the file's own (by default the
// same).
export async function imageThumbnailUrl(path, { thumbnail, assetUrl, fileUrl = assetUrl }) {
  let thumbnailPath;
  try {
    thumbnailPath = await thumbnail(path);
  } catch (failure) {
    return IMAGE_TOO_LARGE_REFUSALS.has(failure) ? null : fileUrl(path);
  }
  return assetUrl(thumbnailPath);
}

// imageThumbnailUrl asked once per version of a file, a size refusal (null)
// like any other answer; asks for a path whose call is still out share that
// call. Each ask reads the file's version from `versions` (a file version
// book) first, and an answer is kept for the version read before it: once
// the book knows another version of the file, the answer is forgotten and
// the next ask asks again. `known(path)` is the kept answer, undefined
// before one arrives or once it is forgotten.
export function imageThumbnailAnswers({ thumbnail, assetUrl, fileUrl = assetUrl, versions }) {
  const answers = new Map();
  const asking = new Map();
  // The back end is asked in the order the asks came, whichever version read
  // answers first, so that the pictures asked for first (those nearest the
  // open image) are thumbnailed first.
  let previousCall = Promise.resolve();
  const known = (path) => {
    const kept = answers.get(path);
    return kept && kept.version === versions.known(path) ? kept.url : undefined;
  };
  return {
    known,
    ask(path) {
      const kept = known(path);
      if (kept !== undefined) return Promise.resolve(kept);
      if (!asking.has(path)) {
        const turn = previousCall;
        let called = () => {};
        previousCall = new Promise((resolve) => {
          called = resolve;
        });
        const call = (async () => {
          let version;
          let answer;
          try {
            version = await versions.refresh(path);
            await turn;
            answer = imageThumbnailUrl(path, { thumbnail, assetUrl, fileUrl });
          } finally {
            called();
          }
          const url = await answer;
          answers.set(path, { url, version });
          return url;
        })();
        asking.set(path, call.finally(() => asking.delete(path)));
      }
      return asking.get(path);
    },
  };
}

// Answers about files (a picture's pixel size, a play length), each kept for
// the version of its file it was asked at: `version` is what `versions` (a
// file version book) knew of the file then, undefined when it knew nothing.
// `known(path)` is the kept answer while the book knows that same version,
// else undefined. `keep` takes an answer only while the book still knows its
// version, and tells whether it took it; `forgetStale(path)` drops an answer
// made at another version than the one known now, and tells whether there
// was one.
export function versionedAnswers(versions) {
  const answers = new Map();
  const current = (path) => answers.has(path) && answers.get(path).version === versions.known(path);
  return {
    known: (path) => (current(path) ? answers.get(path).value : undefined),
    keep(path, version, value) {
      if (version !== versions.known(path)) return false;
      answers.set(path, { version, value });
      return true;
    },
    forgetStale(path) {
      if (!answers.has(path) || current(path)) return false;
      answers.delete(path);
      return true;
    },
  };
}

// What an image item of the image list or of the browser's thumbnail views
// shows: {kind: "picture", src}, {kind: "icon"} or {kind: "ask"}. An image
// the back end makes thumbnails of shows its kept
// thumbnail answer (`known`), so that a listed photo costs the page a
// thumbnail's pixels rather than the photo's; it waits ("ask") until the
// answer comes, and keeps the media icon when the back end refused it for
// its size, since the page would decode that file whole. Other images show
// the file itself under the address of its version, `fileUrl`, and wait
// ("ask") while that is not known.
export function imageListPicture(name, known, fileUrl) {
  if (!isThumbnailableImage(name)) return fileUrl === undefined ? { kind: "ask" } : { kind: "picture", src: fileUrl };
  if (known === undefined) return { kind: "ask" };
  return known === null ? { kind: "icon" } : { kind: "picture", src: known };
}

// Where a file name may wrap in the icon modes: after "_", "-" and the dots
// inside it, and before its extension, which stays whole. {words, extension}:
// the name is words joined, then the extension ("" when there is none).
export function nameWrapPieces(name) {
  const text = String(name ?? "");
  const dot = text.lastIndexOf(".");
  const hasExtension = dot > 0 && dot < text.length - 1 && text.length - dot <= 9 && !/\s/.test(text.slice(dot));
  const stem = hasExtension ? text.slice(0, dot) : text;
  // A break follows a run of separators that comes after something else.
  const words = stem.split(/(?<=[^_.-][_.-]+)(?=[^_.-])/u);
  return { words, extension: hasExtension ? text.slice(dot) : "" };
}
