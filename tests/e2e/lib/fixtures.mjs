// Fixture media for the end-to-end tests, made by the machine's ffmpeg.
import { execFileSync } from "node:child_process";

export function ffmpeg(...args) {
  execFileSync("ffmpeg", ["-loglevel", "error", "-y", ...args]);
}
