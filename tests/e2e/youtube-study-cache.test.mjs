// The YouTube study window's player keeps what the web engine caches of a
// site: a script that two watch pages loaded one after the other both use,
// served cacheable for a day as YouTube serves its scripts, is fetched whole
// once. The pages are fixtures served under YouTube's own host name by the
// local proxy of tests/fakes/youtube_site.mjs.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startYoutubeSite } from "../fakes/youtube_site.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";

process.env.LANGUAGE = "en";

const SHARED_SCRIPT = "/fixture/shared.js";

let folder;
let site;
let app;
let mainHandle;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-youtube-cache-"));
  const video = path.join(folder, "video.mp4");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
    "-movflags", "+faststart", video);
  site = await startYoutubeSite({ video });
  app = await startApp({ env: { ARDEVO_E2E_SITE_PROXY: site.proxyUrl, ARDEVO_E2E_SITE_CERT: site.certFile } });
  [mainHandle] = await app.session.windowHandles();
  await app.evaluate("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); return true;");
});

after(async () => {
  await app?.stop();
  await site?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Whether the view showing `url` has loaded it whole, its scripts run.
async function loaded(url) {
  for (const handle of await app.session.windowHandles()) {
    if (handle === mainHandle) continue;
    await app.session.switchToWindow(handle);
    try {
      const answer = await app.evaluate(
        "return location.href === args[0] && document.readyState === 'complete' && window.__sharedScriptRan === true;",
        [url], 3000);
      if (answer.value === true) return true;
    } catch {
      // A view still loading, or one that shows no page, may not answer.
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  return false;
}

// The requests for the shared script, each with the status it was answered with.
const scriptAnswers = () =>
  site.requests.filter((request) => request.host === "www.youtube.com" && request.path === SHARED_SCRIPT)
    .map((request) => request.status);

test("a script two watch pages load one after the other, cacheable for a day, is fetched whole only once", async () => {
  const first = "https://www.youtube.com/watch?v=cacheFirst1";
  const second = "https://www.youtube.com/watch?v=cacheSecnd2";
  assert.deepEqual(await app.call("open_youtube_study_window", { url: first }), { value: null });
  await waitFor("the first watch page", () => loaded(first), 30_000, 200);

  // The study window is open: the address goes to its player.
  assert.deepEqual(await app.call("open_youtube_study_window", { url: second }), { value: null });
  await waitFor("the second watch page", () => loaded(second), 30_000, 200);
  assert.ok(site.requests.some((request) => request.path === "/watch?v=cacheSecnd2"), "the second page was fetched");
  // A revalidation answered 304 would be no fetch of the whole script.
  const whole = scriptAnswers().filter((status) => status === 200).length;
  assert.equal(whole, 1, `the script's requests were answered ${JSON.stringify(scriptAnswers())}; all requests: ` +
    JSON.stringify(site.requests.map(({ path, status }) => `${path} ${status}`)));
});
