// A further player window, opened on the file list.
import { translateText } from "../i18n/index.js";
import { inDesktopShell, invoke } from "../shell/core.js";
import { errorText } from "./error-text.js";
import { runPageHooks } from "./page-hooks.js";
import { clearStatus, setStatus } from "./status-line.js";

export async function openInNewWindow() {
  runPageHooks("leave-toolbar-editing");
  clearStatus();
  if (!inDesktopShell()) {
    setStatus(translateText("別窓で開くはアプリ版でのみ使えます。"));
    return;
  }
  try {
    await invoke("open_in_new_window", { path: null });
  } catch (error) {
    setStatus(errorText(error, translateText("別窓を開けませんでした。")));
  }
}
