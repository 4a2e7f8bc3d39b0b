// The text shown for a failed call: the failure's own message when it has
// one, else the caller's fallback. Back-end failures arrive as strings.
const isFilled = (value) => typeof value === "string" && value.trim() !== "";

export function errorText(error, fallback) {
  if (error instanceof Error && error.message !== "") return error.message;
  if (isFilled(error)) return error;
  if (error !== null && typeof error === "object") {
    if (isFilled(error.message)) return error.message;
    if (isFilled(error.error)) return error.error;
  }
  return fallback;
}
