// One step of a page's text-size buttons, kept inside the page's limits. A
// stored size outside them stays until a button is pressed.
export const FONT_STEP = 2;

export function stepFontSize(font, direction, { min, max }) {
  return direction < 0 ? Math.max(min, font - FONT_STEP) : Math.min(max, font + FONT_STEP);
}

// The live translation window's translation text.
export const LIVE_TRANSLATE_FONT_LIMITS = Object.freeze({ min: 14, max: 40 });
