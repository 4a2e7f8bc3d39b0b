// Files handed to this window from outside: a second start or the command
// line (open-files and the pending list) and a new window's own path.
// Listening comes before asking, so a path arrives either as the event or
// as a pending path.
import { currentLabels, invoke, listen } from "../shell/core.js";
import { firstOpenablePath, isOpenablePath } from "./open-paths.js";
import { openPath } from "./show-media.js";

export async function startOpenFilesHandover() {
  try {
    await listen("open-files", ({ payload }) => {
      const path = firstOpenablePath(payload);
      if (path !== null) openPath(path);
    });
  } catch {
    // Without the event a pending path still arrives below.
  }

  try {
    const path = await invoke("take_window_open_path", {});
    if (isOpenablePath(path)) {
      openPath(path);
      return;
    }
  } catch {
    // Ignored: the window then starts on the file list.
  }

  if (currentLabels()?.window !== "main") return;
  try {
    const path = firstOpenablePath(await invoke("take_open_paths", {}));
    if (path !== null) openPath(path);
  } catch {
    // Ignored as above.
  }
}
