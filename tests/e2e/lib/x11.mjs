// What the X server knows of the application's windows, read with xwininfo
// and xprop on the test's own display.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

// The top-level windows of the display with their titles and WM classes.
export async function topLevelWindows(display) {
  const { stdout } = await run("xwininfo", ["-display", display, "-root", "-children"]);
  const windows = [];
  for (const match of stdout.matchAll(/^\s*(0x[0-9a-f]+) "(.*)": \("(.*?)" "(.*?)"\)/gm)) {
    windows.push({ id: match[1], title: match[2], instance: match[3], className: match[4] });
  }
  return windows;
}

// The sizes of the icons in a window's _NET_WM_ICON, such as ["128 x 128"].
export async function windowIconSizes(display, id) {
  const { stdout } = await run("xprop", ["-display", display, "-id", id, "_NET_WM_ICON"], {
    maxBuffer: 16 * 1024 * 1024,
  });
  return [...stdout.matchAll(/Icon \((\d+ x \d+)\)/g)].map((match) => match[1]);
}
