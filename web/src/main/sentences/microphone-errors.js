// What a failed microphone opening means for the user: the reason in the
// page's words and what to do, by the kind of the browser's error. Answers
// [key, ...values] for translateText.
const NO_DEVICE = new Set(["NotFoundError", "OverconstrainedError", "DevicesNotFoundError"]);
const REFUSED = new Set(["NotAllowedError", "SecurityError", "PermissionDeniedError"]);
const BUSY = new Set(["NotReadableError", "AbortError", "TrackStartError"]);

export function microphoneProblem(error) {
  const name = typeof error?.name === "string" ? error.name : "";
  const message = typeof error?.message === "string" ? error.message : String(error ?? "");
  // WebKit reports a machine without any microphone as an unmet constraint.
  if (NO_DEVICE.has(name) || /invalid constraint/i.test(message)) {
    return ["マイクが見つかりません。マイクをつないでから、もう一度押してください"];
  }
  if (REFUSED.has(name)) return ["マイクの使用が許可されていません。システムの設定でマイクを許可してから、もう一度押してください"];
  if (BUSY.has(name)) return ["マイクを開けません。ほかのアプリがマイクを使っていないか確かめてから、もう一度押してください"];
  return ["{0}。マイクの接続を確かめてから、もう一度押してください", message.trim() || name || "?"];
}
