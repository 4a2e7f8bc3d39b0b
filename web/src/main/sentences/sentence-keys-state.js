// The sentence keys of this page and the action whose key is being captured.
import { DEFAULT_SENTENCE_KEYS } from "./sentence-key-rules.js";

export const sentenceKeys = {
  keys: { ...DEFAULT_SENTENCE_KEYS },
  capturing: null,
};
