// The dictation state of this page (the mode is also stored).
export const dictation = {
  on: false,
  // Rows whose English is shown in dictation mode.
  revealed: new Set(),
  // row -> one flag per word of the sentence: true when it was matched.
  results: new Map(),
  // The open panel: {panel, row} or null.
  panel: null,
};
