// Helpers of the image-tool end-to-end tests: page scripts, opening files,
// the save dialogs through the e2e build's dialog stand-in, and reading the
// written pictures with ffmpeg.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { I18N_MODULE } from "./harness.mjs";
import { waitFor } from "./processes.mjs";

export function imagePageTools(getApp) {
  async function page(script, args = [], timeoutMs) {
    const answer = await getApp().evaluate(script, args, timeoutMs);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  }

  async function command(name, args = {}) {
    const answer = await getApp().call(name, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  }

  function open(file) {
    return page(
      `const [module, file] = args;
       const core = await import(module);
       await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [file]);
       return true;`,
      [I18N_MODULE, file],
    );
  }

  // Waits until the image named `name` is the open one and the stage has
  // drawn its picture, not the picture of an image opened before it.
  const imageDrawn = (name) => waitFor(`${name} drawn`, () =>
    page(
      `const image = document.querySelector('#image-view');
       const source = new URL(image.src || 'about:blank');
       const ownPicture = source.protocol !== 'http:' || decodeURIComponent(source.pathname).split('/').pop() === args[0];
       return document.querySelector('#filename').textContent === args[0] && ownPicture && image.complete && image.naturalWidth > 0;`,
      [name],
    ), 30_000);

  async function openImage(file) {
    await open(file);
    await imageDrawn(path.basename(file));
  }

  async function openVideo(file) {
    await open(file);
    await waitFor(`${path.basename(file)} ready`, () =>
      page("return document.querySelector('#filename').textContent === args[0] && document.querySelector('#video').readyState >= 2;",
        [path.basename(file)]), 30_000);
    await page("const v = document.querySelector('#video'); v.pause(); return true;");
  }

  // Clicks an element from the page, without waiting for what the click starts.
  const press = (selector) => page("setTimeout(() => document.querySelector(args[0]).click(), 0); return true;", [selector]);

  const statusText = () => page("return document.querySelector('#status').textContent;");

  async function waitForDialog(what, check) {
    let dialogs;
    await waitFor(what, async () => {
      dialogs = await command("e2e_open_dialogs");
      return check(dialogs);
    }, 20_000);
    return dialogs;
  }

  const chooserInFront = (d) => d.fileChooser !== null && d.message === null;
  const fileChooser = () => waitForDialog("the save dialog", chooserInFront);
  // A file chooser goes to its folder asynchronously and answers no folder
  // until it is there, so a test that reads the folder waits for one.
  const fileChooserInFolder = (what, check = () => true) =>
    waitForDialog(what, (d) => chooserInFront(d) && d.fileChooser.folder !== "" && check(d));
  const answerDialog = (accept, chosen = null) => command("e2e_answer_dialog", { accept, path: chosen });

  async function saveAs(chosen) {
    const dialog = await fileChooser();
    await answerDialog(true, chosen);
    return dialog.fileChooser;
  }

  // Turns the open picture a quarter and saves it as `saved` with the writes
  // held, saying yes to the overwrite question when `overwrite`; returns once
  // the write waits at the hold.
  async function rotateAndHoldSave(saved, { overwrite = false } = {}) {
    await press("#image-rotate-button");
    await waitFor("the rotate overlay", () => page("return !document.querySelector('#image-rotate-overlay').hidden;"));
    await page("document.querySelector('#image-rotate-right').click(); return true;");
    await command("e2e_hold_image_saves", { hold: true });
    await press("#image-rotate-save");
    await saveAs(saved);
    if (overwrite) {
      await waitForDialog("the overwrite question", (d) => d.message !== null);
      await answerDialog(true);
    }
    await waitFor("the write waiting at the hold", async () => (await command("e2e_hold_image_saves", { hold: true })).waiting === 1, 30_000);
  }

  async function waitForFile(file, sinceMs = 0, timeoutMs = 30_000) {
    await waitFor(`${path.basename(file)} written`, () => existsSync(file) && statSync(file).mtimeMs > sinceMs && statSync(file).size > 0, timeoutMs);
  }

  function probe(file, entries) {
    return JSON.parse(execFileSync("ffprobe", ["-v", "error", "-of", "json", "-show_entries", entries, file], { encoding: "utf8" }));
  }

  function pictureSize(file) {
    const { width, height } = probe(file, "stream=width,height").streams[0];
    return [width, height];
  }

  // The RGBA pixel at (x, y) of a picture, decoded by ffmpeg.
  function pixelAt(file, x, y) {
    const [width] = pictureSize(file);
    const raw = execFileSync("ffmpeg", ["-loglevel", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"]);
    const at = (y * width + x) * 4;
    return [...raw.subarray(at, at + 4)];
  }

  const statusKib = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);

  // The main web view's process: the application's child with the most memory.
  function webProcessId() {
    const children = execFileSync("pgrep", ["-P", String(getApp().app.pid), "WebKitWebProces"], { encoding: "utf8" })
      .split("\n").filter(Boolean);
    return children.map((pid) => ({ pid, rss: statusKib(pid, "VmRSS") })).sort((a, b) => b.rss - a.rss)[0].pid;
  }

  function webProcessMemory() {
    const pid = webProcessId();
    return { rss: statusKib(pid, "VmRSS") * 1024, peak: statusKib(pid, "VmHWM") * 1024 };
  }

  const near = (actual, expected, slack = 6) => actual.every((value, index) => Math.abs(value - expected[index]) <= slack);

  return { page, command, open, openImage, imageDrawn, openVideo, press, statusText, waitForDialog, fileChooser, fileChooserInFolder, answerDialog, saveAs, rotateAndHoldSave, waitForFile, probe, pictureSize, pixelAt, webProcessId, webProcessMemory, near };
}
