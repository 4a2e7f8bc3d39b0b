// The one road by which a file becomes the open file of the page: by path
// (inside the shell, granted to the asset server first) or as a browser
// file (outside the shell, played from an object URL).
import { translateText } from "../i18n/index.js";
import { assetUrl, invoke } from "../shell/core.js";
import { requireElement } from "./dom.js";
import { errorText } from "./error-text.js";
import { fileVersions, versionedAssetUrl } from "./file-versions.js";
import { baseName, browserMediaKey, isImageName, isMediaName, isTextName, openedKind } from "./media-kinds.js";
import { openState } from "./open-state.js";
import { askPageHooks, pageHooksAgree, runPageHooks } from "./page-hooks.js";
import { cancelPlayableHandOff, unloadMediaElement } from "./playable-media.js";
import { refreshControls, refreshMediaPresence } from "./refresh-controls.js";
import { attachStagePicture, dropStagePicture, setStagePicture, stagePictureFailed, stagePictureLoaded } from "./stage-picture.js";
import { clearStatus, setStatus } from "./status-line.js";

const FORMAT_MESSAGE = "この形式は開けません。動画・音声・画像ファイルを指定してください。";

let video = null;
let empty = null;
let audioStage = null;
let imageStage = null;
let imageView = null;
let filename = null;

export function initShowMedia() {
  video = requireElement("#video");
  empty = requireElement("#empty");
  audioStage = requireElement("#audio-stage");
  imageStage = requireElement("#image-stage");
  imageView = requireElement("#image-view");
  filename = requireElement("#filename");

  attachStagePicture(imageView);
  imageView.addEventListener("load", () => {
    if (!stagePictureLoaded(() => imageView.decode())) return;
    if (!openState.image) return;
    clearStatus();
    refreshControls();
  });
  imageView.addEventListener("error", () => {
    if (!stagePictureFailed()) return;
    if (!openState.image || !imageView.getAttribute("src")) return;
    setStatus(translateText("この画像は表示できません（形式未対応の可能性があります）。"));
    refreshControls();
  });
}

// A path from outside the page: drag and drop, open-files, pending paths.
export async function openPath(path) {
  if (isTextName(path)) {
    if (!(await pageHooksAgree("confirm-discard"))) return;
    if (askPageHooks("open-text-file", path)) return;
  }
  await openMediaPath(path);
}

// Each open by path takes a number. An open that a later one has overtaken
// while it waited for its grant shows nothing, so the last open asked for is
// the open file however the grants' answers arrive.
let latestOpen = 0;
let latestOpenPath = null;

// The path of the last open by path while it waits for its grant, else
// null: a step through a folder's files goes on from there, so that each
// press of a key steps once however fast the presses come.
export const pathBeingOpened = () => latestOpenPath;

// Leaving the open file overtakes every open still waiting for its grant, as
// a later open does, so that none of them shows its file after the leave.
export function dropWaitingOpens() {
  latestOpen += 1;
  latestOpenPath = null;
}

// Each file shown, by whatever road it came (a path, a cursor preview, a
// browser file, the text stage), is counted as well.
let shownFiles = 0;

export function countShownFile() {
  shownFiles += 1;
}

// For an open asked for now and made once some work ends (a saved picture,
// opened when its write ends): answers whether it is still wanted, which it
// is not once the file was left, another open was asked for or another file
// was shown meanwhile.
export function openStillWanted() {
  const asked = latestOpen;
  const shown = shownFiles;
  return () => latestOpen === asked && shownFiles === shown;
}

export async function openMediaPath(path) {
  if (!isMediaName(path)) {
    setStatus(translateText(FORMAT_MESSAGE));
    return;
  }
  const open = ++latestOpen;
  latestOpenPath = path;
  let version;
  try {
    version = await invoke("allow_video", { path });
  } catch (error) {
    if (open === latestOpen) {
      latestOpenPath = null;
      setStatus(errorText(error, translateText("ファイルを開けませんでした。")));
    }
    return;
  }
  if (open !== latestOpen) return;
  latestOpenPath = null;
  await showMedia(openingUrl(path, version), baseName(path), path, path);
}

// An image is shown under the address of the version its grant answered, so
// that a file changed since the page last showed it is not drawn from the old
// pixels, while an unchanged one keeps its address and decoded picture. The
// open waits for nothing more than the grant.
function openingUrl(path, version) {
  if (!isImageName(path)) return assetUrl(path);
  fileVersions.learn(path, version);
  return versionedAssetUrl(path);
}

// A file from the browser's file picker or an HTML drop (outside the shell).
export async function openBrowserFile(file) {
  if (!isMediaName(file.name)) {
    setStatus(translateText(FORMAT_MESSAGE));
    return;
  }
  revokeObjectUrl();
  openState.browserFile = file;
  openState.objectUrl = URL.createObjectURL(file);
  await showMedia(openState.objectUrl, file.name, browserMediaKey(file), null);
}

export function revokeObjectUrl() {
  if (openState.objectUrl) URL.revokeObjectURL(openState.objectUrl);
  openState.objectUrl = null;
  openState.browserFile = null;
}

// Drops the shown image: no source, stage hidden, not a cursor.
export function resetImageView() {
  dropStagePicture();
  imageView.alt = "";
  imageStage.classList.remove("is-cursor");
  imageStage.hidden = true;
}

export async function showMedia(url, name, mediaKey, path) {
  if (!(await pageHooksAgree("confirm-discard"))) return;
  countShownFile();
  runPageHooks("leave-file");
  openState.pendingVideoResume = null;
  cancelPlayableHandOff();
  runPageHooks("close-stage-tools");

  if (openState.objectUrl && openState.objectUrl !== url) revokeObjectUrl();
  if (path) openState.browserFile = null;

  clearStatus();
  filename.textContent = name;
  openState.open = true;
  const kind = openedKind(name, path);
  openState.image = kind === "image" || kind === "cursor";
  openState.audio = kind === "audio";

  empty.hidden = true;
  audioStage.hidden = !openState.audio;
  document.body.classList.toggle("is-audio-only", openState.audio);
  document.body.classList.toggle("is-image-only", openState.image);
  refreshMediaPresence();

  openState.mediaKey = mediaKey;
  openState.currentPath = path ?? null;
  const opened = { kind, name, mediaKey, path: openState.currentPath, url };
  runPageHooks("file-opening", opened);

  if (openState.image) {
    showImage(opened);
  } else {
    playMedia(opened);
  }
}

function showImage({ kind, name, path, url }) {
  unloadMediaElement();
  imageStage.hidden = false;
  imageStage.classList.toggle("is-cursor", kind === "cursor");
  imageView.alt = name;
  setStagePicture(url);
  runPageHooks("image-opened", { name, path, url });
  refreshControls();
}

function playMedia(opened) {
  resetImageView();
  runPageHooks("media-loading", { kind: opened.kind, path: opened.path });
  video.src = opened.url;
  video.load();
  runPageHooks("media-opened", { ...opened, browserFile: openState.browserFile });
  video.play().catch(() => {});
  refreshControls();
}
