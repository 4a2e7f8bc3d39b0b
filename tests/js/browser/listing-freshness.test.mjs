import assert from "node:assert/strict";
import { test } from "node:test";
import { changesListing, imagesToRecheck, needAfterWrite, staleAfterChange, staleAfterListing } from "../../../web/src/main/browser/listing-freshness.js";

test("an operation changes the listing only when one of its folders is the listed folder", () => {
  const cases = [
    // A rename: the entry's folder.
    ["/home/u/Desktop", ["/home/u/Desktop"], true],
    // A move: the source's folder or the destination.
    ["/home/u/Desktop", ["/home/u/Desktop", "/home/u/Pictures"], true],
    ["/home/u/Pictures", ["/home/u/Desktop", "/home/u/Pictures"], true],
    ["/home/u/Music", ["/home/u/Desktop", "/home/u/Pictures"], false],
    // A trailing "/" on either side names the same folder.
    ["/home/u/Desktop/", ["/home/u/Desktop"], true],
    ["/home/u/Desktop", ["/home/u/Desktop//"], true],
    // Letter case, a sub-folder or a folder whose name only begins alike is another folder.
    ["/home/u/desktop", ["/home/u/Desktop"], false],
    ["/home/u/Desktop", ["/home/u/Desktop/sub"], false],
    ["/home/u/Desktop", ["/home/u/Desktop copy"], false],
    // The root, and an entry without a folder part (null).
    ["/", ["/"], true],
    ["/", [null], false],
    ["/home/u/Desktop", [null, undefined], false],
    // Nothing listed yet.
    [null, ["/home/u/Desktop"], false],
  ];
  for (const [listed, changed, expected] of cases) {
    assert.equal(changesListing(listed, changed), expected, `${listed} after a change of ${JSON.stringify(changed)}`);
  }
});

test("a file the page wrote has a list of its folder follow the file's version when the list holds it, else list the folder again", () => {
  const cases = [
    // A rewrite of a listed file: its item reads the new version.
    ["/home/u/Desktop", "/home/u/Desktop", true, "version"],
    // A new file in the listed folder, also written as "folder/".
    ["/home/u/Desktop", "/home/u/Desktop", false, "listing"],
    ["/home/u/Desktop/", "/home/u/Desktop", false, "listing"],
    ["/", "/", false, "listing"],
    // A file written elsewhere, or with no list shown yet.
    ["/home/u/Desktop", "/home/u/Desktop/sub", false, null],
    ["/home/u/Desktop", "/home/u/Pictures", false, null],
    ["/home/u/Desktop", null, false, null],
    [null, "/home/u/Desktop", false, null],
  ];
  for (const [listed, folder, holdsFile, expected] of cases) {
    assert.equal(needAfterWrite(listed, folder, holdsFile), expected, `${listed}: a file written in ${folder}, held ${holdsFile}`);
  }
});

test("a change marks the listing stale up to the last listing request; a later request clears the mark", () => {
  const state = { currentFolder: "/d", listingSerial: 4, staleUpTo: null };
  assert.equal(staleAfterChange(state, ["/elsewhere"]), null, "a change elsewhere leaves the listing up to date");
  assert.equal(staleAfterChange(state, ["/d"]), 4);
  assert.equal(staleAfterChange({ ...state, listingSerial: 6, staleUpTo: 4 }, ["/d"]), 6, "a second change moves the mark on");
  assert.equal(staleAfterChange({ ...state, staleUpTo: 4 }, ["/elsewhere"]), 4, "a change elsewhere keeps an earlier mark");

  // A listing that was requested before the change (answering late) shows
  // the folder as it was; only one requested after it clears the mark.
  assert.equal(staleAfterListing(4, 3), 4);
  assert.equal(staleAfterListing(4, 4), 4);
  assert.equal(staleAfterListing(4, 5), null);
  assert.equal(staleAfterListing(null, 2), null);
});

test("a new listing reads again the versions of the listed images the page has read, and of no other entry", () => {
  const known = new Map([
    ["/d/read.jpg", '"10-1.0"'],
    ["/d/READ.SVG", '"20-1.0"'],
    ["/d/clip.mp4", '"30-1.0"'],
    ["/d/photos.jpg", '"0-1.0"'],
    ["/elsewhere/read.jpg", '"40-1.0"'],
  ]);
  const entries = [
    { path: "/d/photos.jpg", name: "photos.jpg", kind: "dir" },
    { path: "/d/read.jpg", name: "read.jpg", kind: "file" },
    { path: "/d/unread.png", name: "unread.png", kind: "file" },
    { path: "/d/READ.SVG", name: "READ.SVG", kind: "file" },
    { path: "/d/clip.mp4", name: "clip.mp4", kind: "file" },
  ];
  assert.deepEqual(imagesToRecheck(entries, (path) => known.get(path)), ["/d/read.jpg", "/d/READ.SVG"]);
  assert.deepEqual(imagesToRecheck([], (path) => known.get(path)), []);
});
