// The loads that a redraw of the file browser's items starts, and those that
// a changed item's redraw adds, all in one pool per redraw: at most two image
// pictures, two video thumbnails, two folder previews and four detail probes
// in flight, each kind started in the order it was asked for (the details of
// files the list does not show after those of the files it shows).
import { taskPool } from "./task-pool.js";

export const LOAD_LIMITS = { image: 2, video: 2, folder: 2, details: 4 };
// Probes of files the list does not show run behind those of the files it
// shows, and hold at most three of the four places, so that the shown files'
// details are never left waiting behind them, however slow they are.
export const HIDDEN_DETAILS_LIMIT = 3;

// The loads of one redraw. `askPicture(entry)` asks for an image item's
// picture and `showPicture(entry, answer)` shows it, telling whether the
// item is still drawn; `probeDetails(item, stopped)` probes an item's
// details and shows them; `wantsDetails()` tells whether the view shows
// details; `stopped()` whether the redraw is stale, which skips the loads
// still waiting. `details(item)` probes a shown item's details, and
// `hiddenDetails(item)` those of an item the list does not show.
export function redrawLoads({ askPicture, showPicture, probeDetails, wantsDetails, stopped }, limits = LOAD_LIMITS) {
  const pool = taskPool(limits, { details: HIDDEN_DETAILS_LIMIT });
  const detailsStopped = () => stopped() || !wantsDetails();
  const probe = (item, background) =>
    pool.run("details", () => probeDetails(item, detailsStopped), detailsStopped, { background });
  const details = (item) => probe(item, false);
  return {
    stopped,
    details,
    hiddenDetails: (item) => probe(item, true),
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
