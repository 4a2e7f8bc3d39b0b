// Driving the live translation and subtitle windows of a running test app:
// calls from the current page, moving the driver between windows by label,
// and exporting the log through the save dialog.
import { waitFor } from "./processes.mjs";

export function livePageTools(getApp) {
  async function page(script, args = []) {
    const answer = await getApp().evaluate(script, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  }

  async function call(command, args = {}) {
    const answer = await getApp().call(command, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  }

  const windowCall = (operation, label, args = {}) => call(`window.${operation}`, { label, ...args });

  async function labels() {
    return (await call("window.labels")).sort();
  }

  // Puts the driver on the window with that label (waiting for its page).
  async function switchTo(label) {
    const app = getApp();
    await waitFor(`the ${label} page`, async () => {
      for (const handle of await app.session.windowHandles()) {
        await app.session.switchToWindow(handle);
        const state = await app.evaluate(
          "return { label: window.__ardevoShell?.windowLabel ?? null, ready: document.readyState };",
        );
        if (state.value?.label === label && state.value.ready === "complete") return true;
      }
      return false;
    });
  }

  const statusText = () => page("return document.querySelector('#lt-status-text').textContent;");

  // In the live window: chooses export menu item `itemIndex` (0 TXT, 1 SRT),
  // answers the save dialog with `file` and waits for "Exported". Answers
  // what the dialog offered.
  async function exportTo(itemIndex, file) {
    await page(
      `document.querySelector('#lt-export').click();
       document.querySelectorAll('#lt-menu .lt-menu-item')[args[0]].click();
       return true;`,
      [itemIndex],
    );
    let dialogs;
    await waitFor("the save dialog", async () => {
      dialogs = await call("e2e_open_dialogs");
      return dialogs.fileChooser !== null;
    });
    await page("document.querySelector('#lt-status-text').textContent = ''; return true;");
    await call("e2e_answer_dialog", { accept: true, path: file });
    await waitFor("Exported", async () => (await statusText()) === "Exported");
    return dialogs.fileChooser;
  }

  return { page, call, windowCall, labels, switchTo, statusText, exportTo };
}
