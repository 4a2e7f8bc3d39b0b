// The startup window size of the player windows: the preset table and the
// reading of the stored setting. Sizes are inner sizes in logical pixels.

export const WINDOW_SIZE_KEY = "videoplayer.windowSize.v2";
export const OLD_WINDOW_SIZE_KEY = "videoplayer.windowSize.v1";
export const MIN_WINDOW_WIDTH = 760;
export const MIN_WINDOW_HEIGHT = 480;

// Labels are the Japanese texts, shown through the text table.
export const WINDOW_SIZE_PRESETS = [
  { id: "small", width: 960, height: 640, label: "小（960 × 640）" },
  { id: "medium", width: 1280, height: 860, label: "標準（1280 × 860）" },
  { id: "large", width: 1600, height: 900, label: "大（1600 × 900）" },
  { id: "xlarge", width: 1920, height: 1080, label: "特大（1920 × 1080）" },
];

const DEFAULT_SETTING = Object.freeze({ mode: "preset", id: "medium" });

export function findPreset(id) {
  return WINDOW_SIZE_PRESETS.find((preset) => preset.id === id) ?? null;
}

// Rounded and raised to the window's minimum size.
export function clampWindowSize(width, height) {
  return {
    width: Math.max(MIN_WINDOW_WIDTH, Math.round(width)),
    height: Math.max(MIN_WINDOW_HEIGHT, Math.round(height)),
  };
}

const presetSetting = (id) => ({ mode: "preset", id });

// The `WindowSizeSetting` from the stored v2 text, falling back to the v1
// text (a bare preset id) only when no v2 value exists.
export function parseWindowSize(v2Text, v1Text) {
  if (v2Text === null || v2Text === undefined || v2Text === "") {
    return findPreset(v1Text) ? presetSetting(v1Text) : { ...DEFAULT_SETTING };
  }
  if (findPreset(v2Text)) return presetSetting(v2Text);
  let value;
  try {
    value = JSON.parse(v2Text);
  } catch {
    return { ...DEFAULT_SETTING };
  }
  if (value?.mode === "preset" && findPreset(value.id)) return presetSetting(value.id);
  if (value?.mode === "custom" && Number.isFinite(value.width) && Number.isFinite(value.height)) {
    return { mode: "custom", ...clampWindowSize(value.width, value.height) };
  }
  return { ...DEFAULT_SETTING };
}

// The size a setting asks for and the text that names it: the preset's
// label (through `translate`) or "width × height".
export function windowSizeTarget(setting, translate) {
  const preset = setting?.mode === "preset" ? findPreset(setting.id) : null;
  if (preset) {
    return { width: preset.width, height: preset.height, text: translate(preset.label) };
  }
  if (setting?.mode === "custom") {
    const size = clampWindowSize(setting.width, setting.height);
    return { ...size, text: `${size.width} × ${size.height}` };
  }
  const medium = findPreset("medium");
  return { width: medium.width, height: medium.height, text: translate(medium.label) };
}

// The label of the "custom" choice, with the size when both numbers are known.
export function customSizeLabel(width, height, translate) {
  if (!Number.isFinite(width) || !Number.isFinite(height)) return translate("現在のウィンドウサイズ");
  return translate("現在のウィンドウサイズ（{0} × {1}）", Math.round(width), Math.round(height));
}
