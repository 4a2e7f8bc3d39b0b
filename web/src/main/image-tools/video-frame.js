// The current frame of the player's video drawn into a canvas of the
// video's own size.
import { canvasWithContext } from "./canvas-io.js";

// {canvas} | {error: "context" | "draw"}
export function grabVideoFrame(video) {
  const made = canvasWithContext(video.videoWidth, video.videoHeight);
  if (!made) return { error: "context" };
  try {
    made.context.drawImage(video, 0, 0, made.canvas.width, made.canvas.height);
    // A frame the page may not read throws here rather than later.
    made.context.getImageData(0, 0, 1, 1);
  } catch {
    return { error: "draw" };
  }
  return { canvas: made.canvas };
}

export const videoUsable = (video) =>
  video.readyState >= HTMLMediaElement.HAVE_METADATA && !video.error && video.videoWidth > 0 && video.videoHeight > 0;
