// Moving the file browser between a folder and its parent.
import path from "node:path";
import { waitFor } from "./processes.mjs";

// Enters `folder` from its parent in the list's `view`: the view is chosen,
// the list goes up when it shows another folder than the parent (one of the
// parent's own), and the folder's row is clicked once the parent lists it.
// The caller waits for the folder's listing as far as it needs.
export async function enterFromParent(page, folder, view) {
  await page("document.querySelector('#file-browser-view-' + args[0]).click(); return true;", [view]);
  await page(`if (document.querySelector('#file-browser-path').textContent !== args[0]) document.querySelector('#file-browser-up').click();
    return true;`, [path.dirname(folder)]);
  await waitFor("the parent listed", () => page(
    "return [...document.querySelectorAll('#file-browser-list .file-browser-item')].some((item) => item.dataset.path === args[0]);",
    [folder]), 30_000);
  await page(`[...document.querySelectorAll('#file-browser-list .file-browser-item')].find((item) => item.dataset.path === args[0]).click();
    return true;`, [folder]);
}
