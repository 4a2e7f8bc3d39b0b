// The caption script, run in the YouTube player's pages before their own
// scripts: it captures caption responses, switches captions on, reports the
// video, time and input to the study panel and carries out its commands.
// It reaches the application only through the page bridge, which it calls
// with DOM events; the bridge lives in an isolated world of the top frame.
import {
  isYoutubeHost,
  parseTimedText,
  pickTrack,
  publishedKey,
  shortcutKey,
  timedTextRequest,
  videoIdFromUrl,
  videoTitleFrom,
} from "./caption-logic.js";

const BRIDGE_EVENT = "ardevo-bridge-call";
const CAPTION_INTERVAL_MS = 700;
const REPORT_INTERVAL_MS = 500;
const LOOP_INTERVAL_MS = 50;
const SECOND_VIDEO_REPORT_MS = 1500;
const INPUT_GAP_MS = 5000;
const LOOP_START_TOLERANCE = 0.5;

(() => {
  if (window.__ardvInjected) return;
  window.__ardvInjected = true;
  if (!isYoutubeHost(location.hostname)) return;

  const cuesByVideo = new Map();
  let lastPublishedKey = "";
  let captionVideoId = "";
  let captionTries = 0;
  let captionTimer = null;
  let reportedVideoId = null;
  let loop = null;
  let lastInput = 0;
  let shortcutKeys = new Set();

  function send(payload) {
    try {
      const detail = JSON.stringify({ command: "youtube_study_event", args: { payload } });
      document.dispatchEvent(new CustomEvent(BRIDGE_EVENT, { detail }));
    } catch {
      // The bridge is missing or refused; the next tick reports again.
    }
  }

  const videoIdFromLocation = () => videoIdFromUrl(location.href);
  const playerEl = () => document.getElementById("movie_player");
  const videoEl = () =>
    document.querySelector("video.html5-main-video") ||
    document.querySelector("#movie_player video");

  function videoTitle() {
    let dataTitle = "";
    try {
      const data = playerEl()?.getVideoData?.();
      dataTitle = data && data.title;
    } catch {
      dataTitle = "";
    }
    return videoTitleFrom(dataTitle, document.title);
  }

  function publishCues(videoId, entry) {
    const key = publishedKey(videoId, entry);
    if (key === lastPublishedKey) return;
    lastPublishedKey = key;
    send({ type: "cues", videoId, lang: entry.lang, auto: entry.auto, cues: entry.cues });
  }

  function handleTimedText(url, body) {
    try {
      const request = timedTextRequest(url, location.href);
      if (!request) return;
      const cues = parseTimedText(body, (text) =>
        new DOMParser().parseFromString(text, "text/xml"),
      );
      if (!request.videoId || !cues.length) return;
      const entry = { lang: request.lang, auto: request.auto, cues };
      cuesByVideo.set(request.videoId, entry);
      if (request.videoId === videoIdFromLocation()) publishCues(request.videoId, entry);
    } catch {
      // An address that does not parse is no caption track.
    }
  }

  const originalOpen = XMLHttpRequest.prototype.open;
  const originalSend = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.open = function open(method, url, ...rest) {
    this.__ardvUrl = String(url);
    return originalOpen.call(this, method, url, ...rest);
  };
  XMLHttpRequest.prototype.send = function sendRequest(...args) {
    this.addEventListener(
      "load",
      () => {
        try {
          const url = this.__ardvUrl || "";
          if (!url.toLowerCase().includes("timedtext")) return;
          const text = this.responseText;
          if (text) handleTimedText(url, text);
        } catch {
          // A response that is not text is no caption body.
        }
      },
      { once: true },
    );
    return originalSend.apply(this, args);
  };

  const originalFetch = window.fetch;
  window.fetch = async function fetchWrapper(...args) {
    const first = args[0];
    const url =
      typeof first === "string" ? first : first && typeof first.url === "string" ? first.url : "";
    const response = await originalFetch.apply(this, args);
    if (url.toLowerCase().includes("timedtext")) {
      try {
        response
          .clone()
          .text()
          .then((text) => handleTimedText(url, text))
          .catch(() => {});
      } catch {
        // A body already taken cannot be copied.
      }
    }
    return response;
  };

  function captionTracksFromResponse() {
    try {
      const tracks =
        playerEl()?.getPlayerResponse?.()?.captions?.playerCaptionsTracklistRenderer?.captionTracks;
      return Array.isArray(tracks) ? tracks : null;
    } catch {
      return null;
    }
  }

  function tryEnableCaptions() {
    const videoId = videoIdFromLocation();
    if (!videoId || videoId !== captionVideoId) return true;
    captionTries += 1;
    const player = playerEl();
    if (!player || typeof player.getOption !== "function") return captionTries > 30;
    try {
      player.loadModule?.("captions");
    } catch {
      // The module loads on a later attempt.
    }
    let list = [];
    try {
      const got = player.getOption("captions", "tracklist");
      list = Array.isArray(got) ? got : [];
    } catch {
      list = [];
    }
    if (!list.length) {
      const tracks = captionTracksFromResponse();
      if ((tracks && !tracks.length && captionTries > 3) || (!tracks && captionTries > 8)) {
        send({ type: "nocaptions", videoId, reason: "none" });
        return true;
      }
      return captionTries > 30;
    }
    try {
      const current = player.getOption("captions", "track");
      if (current && current.languageCode && !current.translationLanguage) return true;
      const track = pickTrack(list);
      if (!track) {
        send({ type: "nocaptions", videoId, reason: "none" });
        return true;
      }
      player.setOption("captions", "track", track);
      return true;
    } catch {
      return captionTries > 30;
    }
  }

  function startCaptionWatch() {
    const videoId = videoIdFromLocation();
    if (videoId === captionVideoId) return;
    captionVideoId = videoId;
    captionTries = 0;
    if (captionTimer) clearInterval(captionTimer);
    captionTimer = null;
    if (!videoId) return;
    const cached = cuesByVideo.get(videoId);
    if (cached) publishCues(videoId, cached);
    captionTimer = setInterval(() => {
      if (tryEnableCaptions()) {
        clearInterval(captionTimer);
        captionTimer = null;
      }
    }, CAPTION_INTERVAL_MS);
  }

  function reportVideo() {
    const videoId = videoIdFromLocation();
    if (videoId === reportedVideoId) return;
    reportedVideoId = videoId;
    loop = null;
    lastPublishedKey = "";
    send({ type: "video", videoId, title: videoId ? videoTitle() : "" });
    startCaptionWatch();
  }

  function reportTime() {
    const video = videoEl();
    const videoId = videoIdFromLocation();
    if (!video || !videoId) return;
    const time = Number.isFinite(video.currentTime) ? video.currentTime : 0;
    const ad = Boolean(playerEl()?.classList?.contains("ad-showing"));
    send({ type: "time", videoId, time, paused: video.paused || video.ended, ad });
  }

  function enforceLoop() {
    const video = videoEl();
    if (!loop || !video || playerEl()?.classList?.contains("ad-showing")) return;
    const now = video.currentTime;
    if (now >= loop.end || now < loop.start - LOOP_START_TOLERANCE) video.currentTime = loop.start;
  }

  function reportInput() {
    const now = Date.now();
    if (now - lastInput < INPUT_GAP_MS) return;
    lastInput = now;
    send({ type: "input" });
  }

  function isTyping(target) {
    const element = target && target.closest ? target : null;
    if (!element) return false;
    if (element.closest("input, textarea, select")) return true;
    const editable = element.closest("[contenteditable]");
    if (!editable) return false;
    const value = editable.getAttribute("contenteditable");
    return value === "" || value === "true";
  }

  function play(video) {
    try {
      const started = video.play();
      if (started && started.catch) started.catch(() => {});
    } catch {
      // A refused play changes nothing.
    }
  }

  window.__ardvControl = (command) => {
    try {
      if (command && command.type === "shortcuts") {
        const keys = Array.isArray(command.keys) ? command.keys : [];
        shortcutKeys = new Set(keys.filter((key) => typeof key === "string"));
        return;
      }
      const video = videoEl();
      if (!command || !video) return;
      switch (command.type) {
        case "toggle":
          if (video.paused) play(video);
          else video.pause();
          break;
        case "seek": {
          const time = Number(command.time);
          video.currentTime = Math.max(0, Number.isFinite(time) ? time : 0);
          break;
        }
        case "play":
          play(video);
          break;
        case "pause":
          video.pause();
          break;
        case "loop": {
          const start = Number(command.start);
          const end = Number(command.end);
          if (!(end > start)) return;
          loop = { start, end };
          video.currentTime = start;
          play(video);
          break;
        }
        case "clearLoop":
          loop = null;
          break;
        default:
          return;
      }
      reportTime();
    } catch {
      // A page without the expected player ignores commands.
    }
  };

  window.addEventListener("yt-navigate-finish", () => {
    reportVideo();
    setTimeout(() => {
      const videoId = videoIdFromLocation();
      if (videoId) send({ type: "video", videoId, title: videoTitle() });
    }, SECOND_VIDEO_REPORT_MS);
  });
  window.addEventListener("load", reportVideo);
  setInterval(() => {
    reportVideo();
    reportTime();
  }, REPORT_INTERVAL_MS);
  setInterval(enforceLoop, LOOP_INTERVAL_MS);
  for (const name of ["play", "pause", "seeked", "ended"]) {
    document.addEventListener(name, reportTime, true);
  }
  window.addEventListener("pointerdown", reportInput, true);
  window.addEventListener("keydown", reportInput, true);
  window.addEventListener("wheel", reportInput, { capture: true, passive: true });
  window.addEventListener(
    "keydown",
    (event) => {
      if (!shortcutKeys.size || event.altKey || event.ctrlKey || event.metaKey) return;
      if (isTyping(event.target)) return;
      const key = shortcutKey(event.key);
      if (!key || !shortcutKeys.has(key)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) send({ type: "shortcut", key });
    },
    true,
  );
})();
