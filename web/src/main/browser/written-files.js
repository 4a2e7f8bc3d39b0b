// A file the page had the back end write (a saved picture, a companion text,
// an exported clip...). The lists that show its folder learn of it: the file
// list's or the image list's item of a file either holds follows the file's
// new version, and a file new to the file list's folder has the folder listed
// again, at once when the list is on screen (where the list stood: the user
// did not act in it), else on the way back to it, as after a rename. The
// image list of its folder lists the folder anew when it lacks a written
// picture.
import { fileVersions } from "../file-versions.js";
import { isImageName } from "../media-kinds.js";
import { browserState } from "./browser-state.js";
import { parentPath } from "./file-ops-rules.js";
import { imageListHolds, imagePlaylistFolder, loadImagePlaylist } from "./image-playlist.js";
import { needAfterWrite } from "./listing-freshness.js";
import { listedEntryOf, refreshListingAfter } from "./navigation.js";

export async function noteWrittenFile(path) {
  const folder = parentPath(path);
  const imageFolder = imagePlaylistFolder();
  const inImageList = imageListHolds(path);
  if (isImageName(path) && needAfterWrite(imageFolder, folder, inImageList) === "listing") {
    loadImagePlaylist(imageFolder);
  }
  const need = needAfterWrite(browserState.currentFolder, folder, listedEntryOf(path) !== undefined);
  if (need === "listing") refreshListingAfter([folder], { keepPlace: true });
  if (need === "version" || inImageList) await fileVersions.refresh(path);
}
