// Choosing the path to open from a list handed over by the back end.

export function isOpenablePath(value) {
  return typeof value === "string" && value.trim() !== "";
}

// The first element that is a string with something other than white space,
// as sent; null when there is none.
export function firstOpenablePath(list) {
  if (!Array.isArray(list)) return null;
  return list.find(isOpenablePath) ?? null;
}
