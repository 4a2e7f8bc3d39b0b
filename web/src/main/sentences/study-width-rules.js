// The minimum window width of the study layout: the top row of the audio
// stage (sentence tools and header buttons) stays on one line.
export const STUDY_MIN_WIDTH = 821;
export const STUDY_MIN_HEIGHT = 480;

// An element's natural width from its displayed in-flow children: each
// child's margins plus, for a flex box, its own natural width, else its
// rendered width; the gaps between them; its own padding and borders.
// box: {children: [box], flex, width, marginX, gap, paddingX, borderX}.
export function naturalWidth(box) {
  const children = box.children ?? [];
  const inner = children.reduce((sum, child) => sum + child.marginX + (child.flex ? naturalWidth(child) : child.width), 0);
  return inner + box.gap * Math.max(0, children.length - 1) + box.paddingX + box.borderX;
}

// The window width the row needs: its natural width plus what the window
// holds beside the row, and a little slack.
export function neededWidth(rowNatural, rowWidth, windowWidth, normalMinWidth) {
  if (rowWidth === 0) return normalMinWidth;
  return Math.ceil(rowNatural + (windowWidth - rowWidth) + 4);
}

export function minimumWidth({ study, needed, screenWidth, normalMinWidth }) {
  if (!study) return normalMinWidth;
  return Math.min(Math.max(needed, STUDY_MIN_WIDTH), screenWidth);
}
