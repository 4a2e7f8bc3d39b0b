// `AppearanceSettings` {theme "dark" | "light", glass}: the one colour
// scheme of every window, stored as JSON under one key.

export const APPEARANCE_KEY = "videoplayer.appearance.v2";
export const APPEARANCE_CHANGED_EVENT = "app-appearance-changed";

// Missing, empty or unparsable text reads as dark without glass. A stored
// record without a boolean glass reads as glass wanted.
export function parseAppearance(text) {
  if (typeof text !== "string" || text === "") return { theme: "dark", glass: false };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { theme: "dark", glass: false };
  }
  const record = value !== null && typeof value === "object" ? value : {};
  return {
    theme: record.theme === "light" ? "light" : "dark",
    glass: typeof record.glass === "boolean" ? record.glass : true,
  };
}

export function readStoredAppearance(storage = globalThis.localStorage) {
  try {
    return parseAppearance(storage?.getItem(APPEARANCE_KEY) ?? null);
  } catch {
    return parseAppearance(null);
  }
}

// The see-through background needs the system's backdrop effects, which
// the window system offers on Windows and macOS only.
export function glassSupportedBy(userAgent) {
  return typeof userAgent === "string" && (userAgent.includes("Windows") || userAgent.includes("Mac"));
}

export function isWindowsUserAgent(userAgent) {
  return typeof userAgent === "string" && userAgent.includes("Windows");
}
