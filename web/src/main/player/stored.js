// Local storage of the player's stores. Reads never fail (an unreadable or
// malformed value reads as absent). A write the storage refuses (a full
// quota above all) is reported once, as a lasting message, until a later
// write succeeds again, so that lost saves never pass unnoticed.

const QUOTA_ERROR_NAMES = new Set(["QuotaExceededError", "NS_ERROR_DOM_QUOTA_REACHED"]);

export function isQuotaError(error) {
  return QUOTA_ERROR_NAMES.has(error?.name) || error?.code === 22;
}

// Shows one failure per run of failed writes.
function createWriteReporter(show) {
  let failing = false;
  return {
    failed(error) {
      if (failing) return;
      failing = true;
      show(error);
    },
    succeeded() {
      failing = false;
    },
  };
}

let reporter = createWriteReporter(() => {});

// show(error): called for the first of a run of refused writes.
export function reportWriteFailuresWith(show) {
  reporter = createWriteReporter(show);
}

const storage = () => globalThis.localStorage;

export function readStoredText(key) {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

// {text} when the storage answered (text null when nothing is stored), null
// when it could not be read at all.
export function tryReadStoredText(key) {
  try {
    return { text: storage().getItem(key) };
  } catch {
    return null;
  }
}

export function readStoredJson(key) {
  const text = readStoredText(key);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Answers whether the value was stored.
export function writeStoredText(key, text) {
  try {
    storage().setItem(key, text);
  } catch (error) {
    reporter.failed(error);
    return false;
  }
  reporter.succeeded();
  return true;
}

export function writeStoredJson(key, value) {
  return writeStoredText(key, JSON.stringify(value));
}
