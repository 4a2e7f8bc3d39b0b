// A file the page had the back end write (a saved picture, a companion text,
// an exported clip...). The lists that show its folder learn of it: the file
// list's item of a listed file follows the file's new version, and a new file
// has the folder listed again, at once when the list is on screen, else on
// the way back to it, as after a rename. The image list of its folder lists
// the folder anew when it lacks a written picture.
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
  if (isImageName(path) && needAfterWrite(imageFolder, folder, imageListHolds(path)) === "listing") {
    loadImagePlaylist(imageFolder);
  }
  const need = needAfterWrite(browserState.currentFolder, folder, listedEntryOf(path) !== undefined);
  if (need === "listing") refreshListingAfter([folder], { keepPlace: true });
  else if (need === "version") await fileVersions.refresh(path);
}
