// Page calls through the ipc scheme of the real application: sync, async and
// raw answers, the shell's refusal texts, and the page's security policy.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./lib/harness.mjs";

let app;
let folder;

before(async () => {
  app = await startApp();
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-calls-"));
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

test("the main window opens the main page", async () => {
  assert.equal(await app.session.url(), "app://localhost/index.html");
  const labels = await app.evaluate("return window.__ardevoShell.windowLabel;");
  assert.equal(labels.value, "main");
  await app.screenshot("main-window");
});

test("a synchronous call answers its JSON value", async () => {
  assert.deepEqual(await app.call("take_open_paths"), { value: [] });
});

test("an asynchronous call answers its JSON value", async () => {
  await writeFile(path.join(folder, "clip.mp4"), "not really a video");
  const answer = await app.call("list_browser_dir", { path: folder });
  assert.equal(answer.error, undefined);
  assert.equal(answer.value.path, folder);
  assert.deepEqual(
    answer.value.entries.map((entry) => entry.name),
    ["clip.mp4"],
  );
});

test("a raw answer arrives as the exact bytes", async () => {
  const bytes = Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 7) % 256));
  const file = path.join(folder, "wave.bin");
  await writeFile(file, bytes);
  const answer = await app.call("read_waveform_bytes", { path: file, maxBytes: 1_000_000 });
  assert.deepEqual(answer, { value: { bytes: Array.from(bytes) } });
});

test("a raw body and its headers reach the command", async () => {
  // A 1 × 1 PNG.
  const png = Buffer.from(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
      "1f15c4890000000d49444154789c6360f8cf0000030101008d2f0a5d0000000049454e44ae426082",
    "hex",
  );
  const target = path.join(folder, "saved image.png");
  const answer = await app.call("save_image_bytes", {}, {
    bytes: Array.from(png),
    headers: { "X-Path": encodeURIComponent(target) },
  });
  assert.deepEqual(answer, { value: null });
  assert.deepEqual(await readFile(target), png);
});

test("a permitted command that is not in the table is answered as not found", async () => {
  assert.deepEqual(await app.call("notion_check"), { error: "Command notion_check not found" });
});

test("a command no capability grants is refused by the access check", async () => {
  assert.deepEqual(await app.call("no_such_command"), {
    error: "Command no_such_command not allowed by ACL",
  });
});

test("an argument error arrives with its exact text", async () => {
  assert.deepEqual(await app.call("allow_video", {}, { bytes: [1, 2, 3] }), {
    error:
      "invalid args `path` for command `allow_video`: command allow_video expected a value for key path but the IPC call used a bytes payload",
  });
  assert.deepEqual(await app.call("allow_video", {}), {
    error: "invalid args `path` for command `allow_video`: command allow_video missing required key path",
  });
});

test("an inline script does not run while the page's module scripts do", async () => {
  const result = await app.evaluate(`
    // An inline script that may run runs on insertion; the refusal is
    // reported by the violation event, which is awaited (null if it never comes).
    const violated = new Promise((resolve) => {
      document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true });
      setTimeout(() => resolve(null), 10_000);
    });
    const script = document.createElement("script");
    script.textContent = "window.__inlineScriptRan = true;";
    document.body.append(script);
    const violation = await violated;
    return {
      inlineRan: window.__inlineScriptRan === true,
      blockedByScriptSrc: violation?.startsWith("script-src") ?? false,
      moduleRan: typeof window.__appEvent === "function",
    };`);
  assert.deepEqual(result.value, { inlineRan: false, blockedByScriptSrc: true, moduleRan: true });
});

test("the window facilities answer for the calling window", async () => {
  const answer = await app.evaluate(`
    const { getCurrentWindow } = await import("/assets/window-ByeW4p_v.js");
    const window_ = getCurrentWindow();
    const size = await window_.innerSize();
    return { label: window_.label, width: size.width, height: size.height,
             scale: await window_.scaleFactor(), title: await window_.title() };`);
  assert.deepEqual(answer.value, {
    label: "main", width: 1280, height: 860, scale: 1, title: "Ardevo Free",
  });
});

test("a window facility the application is not granted is refused", async () => {
  assert.deepEqual(await app.call("window.maximize"), {
    error: "Command window.maximize not allowed by ACL",
  });
});
