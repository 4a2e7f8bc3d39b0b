// The versions of local files, as the asset server tags them (size and
// modification time). The web view keeps the picture of an address it has
// loaded for the life of the page, so a picture's address carries its file's
// version: a file whose content has changed gets a new address and is fetched
// anew, an unchanged file keeps its address and its decoded picture.

// `url` with the version `version` in its query; `url` itself when the
// version is not known.
export function versionedAddress(url, version) {
  return version ? `${url}?v=${encodeURIComponent(version)}` : url;
}

// The byte size a version carries (the asset server tags a file as
// "<size>-<seconds>.<nanoseconds>"), or null for anything else.
export function versionSize(version) {
  const match = /^"(\d+)--?\d+\.\d+"$/.exec(String(version ?? ""));
  return match ? Number(match[1]) : null;
}

// The last version read of each path. `readVersion(path)` answers the file's
// version now, or null when it cannot be read; `learn(path, version)` takes a
// version read elsewhere (the grant of an open answers one). `onChange(listener)`
// calls the listener with a path whose known version has changed, also when
// it was read for the first time. A read that an earlier-started read of the
// same path overtakes, or that a learnt version overtakes, leaves the later
// answer in place.
export function fileVersionBook({ readVersion }) {
  const versions = new Map();
  const latestRead = new Map();
  const listeners = new Set();
  let reads = 0;
  const take = (path, version) => {
    latestRead.delete(path);
    if (typeof version === "string" && version !== "" && versions.get(path) !== version) {
      versions.set(path, version);
      for (const listener of listeners) listener(path);
    }
  };
  return {
    known: (path) => versions.get(path),
    async refresh(path) {
      const serial = ++reads;
      latestRead.set(path, serial);
      const version = await readVersion(path);
      if (latestRead.get(path) === serial) take(path, version);
      return versions.get(path);
    },
    learn: take,
    onChange(listener) {
      listeners.add(listener);
    },
  };
}
