// The page's book of file versions, read from the asset server's entity tag
// with a HEAD request, and the addresses that carry them.
import { assetUrl } from "../shell/core.js";
import { fileVersionBook, versionedAddress } from "./file-version-rules.js";

async function readVersion(path) {
  try {
    const answer = await fetch(assetUrl(path), { method: "HEAD", cache: "no-store" });
    return answer.ok ? answer.headers.get("ETag") : null;
  } catch {
    return null;
  }
}

export const fileVersions = fileVersionBook({ readVersion });

// The address of a local file with its last known version.
export const versionedAssetUrl = (path) => versionedAddress(assetUrl(path), fileVersions.known(path));
