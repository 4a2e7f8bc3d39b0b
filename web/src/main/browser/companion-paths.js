// Where the companions of a media file X.ext lie: X.txt (memo), X.srt
// (transcript) and X.ja.srt (Japanese lines), beside the file.

// The last extension: a final dot followed by characters that are neither a
// dot nor a path separator, so a dot inside a folder name never counts.
const LAST_EXTENSION = /\.[^./\\]+$/;

function withoutExtension(path) {
  return String(path).replace(LAST_EXTENSION, "");
}

export function companionPath(path, extension) {
  return `${withoutExtension(path)}.${extension}`;
}

export function jaCompanionPath(path) {
  return `${withoutExtension(path)}.ja.srt`;
}
