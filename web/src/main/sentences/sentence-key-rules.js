// The learner's keys for the four sentence actions.
export const SENTENCE_SHORTCUTS_KEY = "videoplayer.sentenceShortcuts.v1";
export const SENTENCE_ACTIONS = ["prev", "next", "repeat", "slow"];
export const DEFAULT_SENTENCE_KEYS = { prev: "ArrowUp", next: "ArrowDown", repeat: "r", slow: "e" };

// {prev, next, repeat, slow}: a key name or null. A stored string counts
// (empty = unassigned); anything else takes the default.
export function parseSentenceKeys(text) {
  let stored = null;
  try {
    stored = JSON.parse(text ?? "null");
  } catch {
    stored = null;
  }
  const keys = {};
  for (const action of SENTENCE_ACTIONS) {
    const value = stored !== null && typeof stored === "object" ? stored[action] : undefined;
    keys[action] = typeof value === "string" ? value || null : DEFAULT_SENTENCE_KEYS[action];
  }
  return keys;
}

export function serializeSentenceKeys(keys) {
  return JSON.stringify(Object.fromEntries(SENTENCE_ACTIONS.map((action) => [action, keys[action] ?? ""])));
}

// The keys with key given to action and taken from every other action
// (key null unassigns the action).
export function withSentenceKey(keys, action, key) {
  const next = {};
  for (const other of SENTENCE_ACTIONS) next[other] = key !== null && keys[other] === key ? null : keys[other];
  next[action] = key;
  return next;
}

export function sentenceActionForKey(keys, name) {
  if (name === null) return null;
  return SENTENCE_ACTIONS.find((action) => keys[action] === name) ?? null;
}
