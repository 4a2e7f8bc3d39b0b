// Pure rules of the caption script: video ids from page addresses, caption
// bodies (YouTube's JSON and XML forms) to cues, the track to switch on, and
// the key names taken over as shortcuts.

export function isYoutubeHost(hostname) {
  const host = String(hostname || "").toLowerCase();
  return host === "youtube.com" || host.endsWith(".youtube.com");
}

// The video id a page address shows; empty text for other pages.
export function videoIdFromUrl(url) {
  try {
    const parsed = new URL(url);
    const parts = parsed.pathname.split("/");
    if (parts[1] === "shorts" || parts[1] === "live") return (parts[2] || "").split(/[?#]/)[0];
    if (parsed.pathname === "/watch") return parsed.searchParams.get("v") || "";
    return "";
  } catch {
    return "";
  }
}

function cleanText(text) {
  return String(text).replace(/\n/g, " ").replace(/\s+/g, " ").trim();
}

function cuesFromJson(data) {
  const cues = [];
  for (const event of data.events) {
    if (!event || typeof event !== "object") continue;
    const start = (Number(event.tStartMs) || 0) / 1000;
    const end = start + (Number(event.dDurationMs) || 0) / 1000;
    const segs = Array.isArray(event.segs) ? event.segs : [];
    const text = cleanText(segs.map((seg) => (seg && seg.utf8) || "").join(""));
    if (text && end > start) cues.push({ start, end, text });
  }
  return cues;
}

function cuesFromXml(body, parseXml) {
  const doc = parseXml(body);
  if (!doc || doc.getElementsByTagName("parsererror").length) return [];
  const cues = [];
  for (const element of doc.getElementsByTagName("text")) {
    const start = Number(element.getAttribute("start")) || 0;
    const duration = Number(element.getAttribute("dur")) || 0;
    const end = duration > 0 ? start + duration : start + 2;
    const text = cleanText(element.textContent || "");
    if (text) cues.push({ start, end, text });
  }
  return cues;
}

// `parseXml` turns text into an XML document (DOMParser in the page).
export function parseTimedText(body, parseXml) {
  try {
    if (!body || !String(body).trim()) return [];
    let data = null;
    try {
      data = JSON.parse(body);
    } catch {
      data = null;
    }
    if (data && Array.isArray(data.events)) return cuesFromJson(data);
    return parseXml ? cuesFromXml(body, parseXml) : [];
  } catch {
    return [];
  }
}

// What a caption response's address says: null when it is no caption track
// of interest (not timedtext, or a machine translation).
export function timedTextRequest(url, pageUrl) {
  const parsed = new URL(url, pageUrl);
  if (!(parsed.pathname + parsed.search).toLowerCase().includes("timedtext")) return null;
  const query = parsed.searchParams;
  if (query.get("tlang")) return null;
  return {
    videoId: query.get("v") || query.get("video_id") || videoIdFromUrl(pageUrl),
    lang: query.get("lang") || "",
    auto: query.get("kind") === "asr",
  };
}

export function publishedKey(videoId, entry) {
  const cues = entry.cues;
  const first = cues.length ? cues[0].start : undefined;
  const last = cues.length ? cues[cues.length - 1].end : undefined;
  return `${videoId}|${entry.lang}|${cues.length}|${first}|${last}`;
}

function base(track) {
  return String((track && track.languageCode) || "").toLowerCase().split("-")[0];
}

export function pickTrack(tracks) {
  const list = Array.isArray(tracks) ? tracks : [];
  const isAsr = (track) => track && track.kind === "asr";
  const asr = list.find(isAsr);
  const spoken = asr ? base(asr) : "";
  return (
    list.find((t) => !isAsr(t) && spoken && base(t) === spoken) ||
    asr ||
    list.find((t) => !isAsr(t) && base(t) === "en") ||
    list.find((t) => !isAsr(t)) ||
    null
  );
}

const NO_KEY = new Set(["Unidentified", "Dead", "Process", "Shift", "Control", "Alt", "Meta"]);

export function shortcutKey(key) {
  if (typeof key !== "string" || !key || NO_KEY.has(key)) return "";
  return key.length === 1 ? key.toLowerCase() : key;
}

export function videoTitleFrom(dataTitle, documentTitle) {
  if (typeof dataTitle === "string" && dataTitle) return dataTitle;
  return String(documentTitle || "").replace(/\s*-\s*youtube\s*$/i, "").trim();
}
