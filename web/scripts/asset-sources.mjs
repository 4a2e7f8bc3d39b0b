// Which source builds each embedded asset. The asset paths themselves come
// from the application configuration (EMBEDDED_ASSET_PATHS); the build checks
// that this table and that list name exactly the same assets.
export const ASSET_SOURCES = {
  "/index.html": "index.html",
  "/assets/main-epXy2s6W.js": "src/main/main.js",
  "/assets/main-DyeqexEh.css": "src/main/main.css",
  "/assets/i18n-C63Mf2hu.js": "src/i18n/index.js",
  "/assets/engine-setup-B7v4OzGa.js": "src/engine-setup/index.js",
  "/assets/study-time-_M_N4lBI.js": "src/study-time/index.js",
  "/assets/window-appearance-Bfke6A9Q.js": "src/window-appearance/index.js",
  "/live-translate.html": "live-translate.html",
  "/assets/live-translate-XFj7uGmP.js": "src/live-translate/main.js",
  "/assets/live-translate-k_PzkoLu.css": "src/live-translate/live-translate.css",
  "/live-subtitle.html": "live-subtitle.html",
  "/assets/live-subtitle-DE93rfg8.js": "src/live-subtitle/main.js",
  "/assets/live-subtitle-CahmHJfY.css": "src/live-subtitle/live-subtitle.css",
  "/youtube-study.html": "youtube-study.html",
  "/assets/youtube-study-D8RrEgbA.js": "src/youtube-study/main.js",
  "/assets/youtube-study-djB8XzW6.css": "src/youtube-study/youtube-study.css",
  "/assets/window-ByeW4p_v.js": "src/shell/window.js",
  "/assets/webview-BXCVkHw0.js": "src/shell/webview.js",
  "/assets/dpi-DnSnTnxP.js": "src/shell/dpi.js",
  "/assets/path-BK-1upZh.js": "src/shell/path.js",
  "/assets/dist-js-C8tgA4Xq.js": "src/shell/dialog.js",
};

// Modules that are not entries of their own but live inside one asset: every
// other asset imports them from there, so each page has one copy of them
// (one event registry, one call transport).
export const SHARED_MODULES = {
  "src/shell/core.js": "/assets/i18n-C63Mf2hu.js",
};
