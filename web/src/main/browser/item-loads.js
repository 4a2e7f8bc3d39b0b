// The loads that a redraw of the file browser's items starts, and those that
// a changed item's redraw adds, all in one pool per redraw: at most two image
// pictures, two video thumbnails, two folder previews and four detail probes
// in flight, each kind started in the order it was asked for.
import { taskPool } from "./task-pool.js";

export const LOAD_LIMITS = { image: 2, video: 2, folder: 2, details: 4 };

// The loads of one redraw. `askPicture(entry)` asks for an image item's
// picture and `showPicture(entry, answer)` shows it, telling whether the
// item is still drawn; `probeDetails(item, stopped)` probes an item's
// details and shows them; `wantsDetails()` tells whether the view shows
// details; `stopped()` whether the redraw is stale, which skips the loads
// still waiting.
export function redrawLoads({ askPicture, showPicture, probeDetails, wantsDetails, stopped }, limits = LOAD_LIMITS) {
  const pool = taskPool(limits);
  const detailsStopped = () => stopped() || !wantsDetails();
  const details = (item) => pool.run("details", () => probeDetails(item, detailsStopped), detailsStopped);
  return {
    stopped,
    details,
    // An image's picture, then its details: asking for the picture reads
    // the file's version, and the details are kept for that version.
    image(entry) {
      return pool.run("image", async () => {
        const answer = await askPicture(entry);
        if (stopped() || !showPicture(entry, answer)) return;
        if (wantsDetails()) details(entry.item);
      }, stopped);
    },
    video: (work) => pool.run("video", work, stopped),
    folder: (work) => pool.run("folder", work, stopped),
  };
}
