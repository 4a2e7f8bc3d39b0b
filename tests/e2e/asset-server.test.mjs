// The loopback asset server of the real application: a granted file plays in
// a <video> and seeks; files outside the scope, ".." paths, links leading
// outside, a wrong run token and a wrong Host are refused.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdir, mkdtemp, rm, symlink, writeFile } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";

let app;
let folder;
let granted;
let video;
let assetBase;
const NOTES = "1\n00:00:00,000 --> 00:00:01,000\nhi\n";

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-assets-"));
  granted = path.join(folder, "granted folder");
  await mkdir(path.join(granted, "sub"), { recursive: true });
  video = path.join(granted, "clip one.mp4");
  const made = spawnSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-f", "lavfi",
    "-i", "testsrc=duration=10:size=320x240:rate=25",
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", video,
  ]);
  assert.equal(made.status, 0, made.stderr?.toString());
  await writeFile(path.join(granted, "notes.srt"), NOTES);
  await writeFile(path.join(granted, "sub", "deeper.txt"), "deeper");
  await writeFile(path.join(folder, "outside.txt"), "outside the scope");
  await symlink(path.join(folder, "outside.txt"), path.join(granted, "link-out.txt"));
  app = await startApp();
  assert.match((await app.call("allow_video", { path: video })).value ?? "", /^"\d+-\d+\.\d+"$/);
  assetBase = (await app.evaluate("return window.__ardevoShell.assetBase;")).value;
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// The status of fetching the asset URL of `file` from the page.
async function statusInPage(url) {
  const result = await app.evaluate(
    `const [url] = args;
     const response = await fetch(url);
     return response.status;`,
    [url],
  );
  return result.value ?? result.error;
}

async function assetUrlOf(file) {
  return (
    await app.evaluate(
      `const [module, file] = args;
       return (await import(module)).assetUrl(file);`,
      [I18N_MODULE, file],
    )
  ).value;
}

test("a granted video plays in a video element and seeks to a later time", async () => {
  const url = await assetUrlOf(video);
  const result = await app.evaluate(
    `const [url] = args;
     const element = document.createElement("video");
     element.muted = true;
     document.body.append(element);
     const once = (name) => new Promise((resolve, reject) => {
       element.addEventListener(name, resolve, { once: true });
       element.addEventListener("error", () => reject(new Error("media error " + element.error?.code)), { once: true });
     });
     element.src = url;
     await once("loadedmetadata");
     await element.play();
     while (element.currentTime < 0.3) await once("timeupdate");
     const seeked = once("seeked");
     element.currentTime = 7;
     await seeked;
     const at = element.currentTime;
     element.pause();
     element.remove();
     return { duration: Math.round(element.duration), at };`,
    [url],
    30_000,
  );
  assert.equal(result.error, undefined);
  assert.equal(result.value.duration, 10);
  assert.ok(Math.abs(result.value.at - 7) < 0.5, `seeked to ${result.value.at}`);
});

test("files directly beside a granted file load; files outside the scope do not", async () => {
  assert.equal(await statusInPage(await assetUrlOf(path.join(granted, "notes.srt"))), 200);
  assert.equal(await statusInPage(await assetUrlOf(path.join(granted, "sub", "deeper.txt"))), 403);
  assert.equal(await statusInPage(await assetUrlOf(path.join(folder, "outside.txt"))), 403);
});

test("a path with .. or a link leading outside the scope is refused", async () => {
  assert.equal(await statusInPage(await assetUrlOf(`${granted}/../outside.txt`)), 403);
  assert.equal(await statusInPage(await assetUrlOf(`${granted}/../granted folder/notes.srt`)), 403);
  assert.equal(await statusInPage(await assetUrlOf(path.join(granted, "link-out.txt"))), 403);
});

test("a range request answers 206 with exactly the asked bytes", async () => {
  const url = await assetUrlOf(path.join(granted, "notes.srt"));
  const result = await app.evaluate(
    `const [url] = args;
     const response = await fetch(url, { headers: { Range: "bytes=2-9" } });
     return { status: response.status, body: await response.text() };`,
    [url],
  );
  assert.deepEqual(result.value, { status: 206, body: "00:00:00" });
  const direct = await requestFromHere(url, { Range: "bytes=2-9" }, true);
  assert.equal(direct.headers["content-range"], `bytes 2-9/${NOTES.length}`);
  assert.equal(direct.headers["access-control-allow-origin"], "app://localhost");
});

function requestFromHere(url, headers = {}, whole = false) {
  return new Promise((resolve, reject) => {
    const request = http.get(url, { headers, timeout: 5_000 }, (response) => {
      response.resume();
      response.on("end", () => resolve(whole ? response : response.statusCode));
    });
    request.on("timeout", () => request.destroy(new Error("asset server timed out")));
    request.on("error", reject);
  });
}

test("a wrong run token or a wrong Host header is refused", async () => {
  const url = new URL(await assetUrlOf(path.join(granted, "notes.srt")));
  assert.equal(await requestFromHere(url), 200);
  const token = url.pathname.split("/")[1];
  const wrongToken = new URL(url);
  wrongToken.pathname = url.pathname.replace(token, "0".repeat(token.length));
  assert.equal(await requestFromHere(wrongToken), 404);
  assert.equal(await requestFromHere(url, { Host: `rebound.example:${url.port}` }), 403);
  assert.ok(assetBase.startsWith(`http://127.0.0.1:${url.port}/`));
});

test("the page reads a file's version from a HEAD answer or from its grant, and a rewrite of the same size gives a new one", async () => {
  const file = path.join(granted, "notes.srt");
  const url = await assetUrlOf(file);
  const versionInPage = async () => (await app.evaluate(
    `const response = await fetch(args[0], { method: "HEAD", cache: "no-store" });
     return response.headers.get("ETag");`,
    [url],
  )).value;
  const versionOfGrant = async () => (await app.call("allow_video", { path: file })).value;
  const first = await versionInPage();
  assert.match(first ?? "", /^"\d+-\d+\.\d+"$/);
  assert.equal(await versionInPage(), first);
  assert.equal(await versionOfGrant(), first);
  // Other bytes of the same count: the size alone would not tell them apart.
  await writeFile(file, NOTES.replace("00:00:00", "00:00:01"));
  const second = await versionInPage();
  assert.notEqual(second, first);
  assert.equal(await versionOfGrant(), second);
});
