// The YouTube study window in the real application on fixture pages served
// under YouTube's and Google's own host names by a local proxy (the test
// program accepts its certificate for those hosts): captions captured from
// fetch and XMLHttpRequest reach the panel, the panel's commands seek and
// loop the video, pages or frames that may not use the bridge are refused,
// a clicked link to an address outside the player is refused before any
// request (from a frame it opens nothing, from the page the browser), a
// page's script cannot replace the page with a document it made (its frames
// can load one; one that reaches the top frame anyway gives way to the page
// at once), only the application's own pages share a web process, and a
// page that cannot be loaded offline shows the program's own page.
import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startYoutubeSite } from "../fakes/youtube_site.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { waitFor } from "./lib/processes.mjs";
import { installRecordingBrowser } from "./lib/system-browser.mjs";

process.env.LANGUAGE = "en";

const FETCH_VIDEO = "fixFetch001";
const XHR_VIDEO = "fixXhr00001";
const REFUSED_EVENT = "ardevo e2e refused: Command youtube_study_event not allowed by ACL";

let folder;
let site;
let app;
let mainHandle;
let panelHandle;
let openedLog;

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-youtube-player-"));
  const video = path.join(folder, "video.mp4");
  ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p",
    "-g", "5", "-movflags", "+faststart", video);
  site = await startYoutubeSite({ video });
  app = await startApp({ env: { ARDEVO_E2E_SITE_PROXY: site.proxyUrl, ARDEVO_E2E_SITE_CERT: site.certFile } });
  [mainHandle] = await app.session.windowHandles();
  openedLog = await installRecordingBrowser(folder, app.profile.env);
  await app.evaluate("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); return true;");
  assert.deepEqual(await app.call("open_youtube_study_window", { url: null }), { value: null });
  await waitFor("the panel page", async () => (panelHandle = await findPanel()) !== null, 30_000);
  // Every event that reaches the panel, in order.
  await inPanel(
    `const [module] = args; const core = await import(module);
     window.__studyEvents = [];
     await core.listen("youtube-study://event", (message) => window.__studyEvents.push(message.payload));
     return true;`,
    [I18N_MODULE],
  );
});

after(async () => {
  await app?.stop();
  await site?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function findPanel() {
  for (const handle of await app.session.windowHandles()) {
    if (handle === mainHandle) continue;
    await app.session.switchToWindow(handle);
    try {
      const answer = await app.evaluate("return location.href;", [], 3000);
      if (answer.value === "app://localhost/youtube-study.html") return handle;
    } catch {
      // The player view may not answer.
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  return null;
}

async function inPanel(script, args = []) {
  await app.session.switchToWindow(panelHandle);
  try {
    const answer = await app.evaluate(script, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

// Sends a command to the player as the panel does.
function control(command) {
  return inPanel(
    `const [module, command] = args; const core = await import(module);
     await core.invoke("youtube_study_control", { command }); return true;`,
    [I18N_MODULE, command],
  );
}

const studyEvents = () => inPanel("return window.__studyEvents;");
const refusedEvents = () => app.app.output.split("\n").filter((line) => line === REFUSED_EVENT).length;

async function eventMatching(what, predicate, timeoutMs = 15_000) {
  let found;
  await waitFor(what, async () => (found = (await studyEvents()).find(predicate)) !== undefined, timeoutMs, 100);
  return found;
}

test("captions loaded through fetch (JSON) and XMLHttpRequest (XML) reach the panel as cues", async () => {
  await control({ type: "navigate", url: `https://www.youtube.com/watch?v=${FETCH_VIDEO}` });
  const video = await eventMatching("the fetch page's video", (event) => event.type === "video" && event.videoId === FETCH_VIDEO);
  assert.equal(video.title, `Fixture lesson ${FETCH_VIDEO}`);
  const fromFetch = await eventMatching("cues from fetch", (event) => event.type === "cues" && event.videoId === FETCH_VIDEO);
  assert.deepEqual(fromFetch, { type: "cues", videoId: FETCH_VIDEO, lang: "en", auto: false, cues: [
    { start: 0, end: 1.5, text: `first line of ${FETCH_VIDEO} from fetch` },
    { start: 1.5, end: 3.5, text: "second line <b>as text</b>" },
  ] });

  await control({ type: "navigate", url: `https://www.youtube.com/watch?v=${XHR_VIDEO}&via=xhr` });
  const fromXhr = await eventMatching("cues from XHR", (event) => event.type === "cues" && event.videoId === XHR_VIDEO);
  assert.deepEqual(fromXhr, { type: "cues", videoId: XHR_VIDEO, lang: "en", auto: false, cues: [
    { start: 0, end: 1.5, text: `first line of ${XHR_VIDEO} from XHR` },
    { start: 1.5, end: 3.5, text: "second & last <b>line</b>" },
  ] });
  const captionRequests = site.requests.filter((request) => request.path.startsWith("/api/timedtext"));
  assert.deepEqual(captionRequests.map(({ host, scheme }) => `${scheme}://${host}`), ["https://www.youtube.com", "https://www.youtube.com"]);
  assert.ok(site.connects.every((target) => target.endsWith(":443")), site.connects.join(" "));
});

// The CPU time of each web process of the application, in ns.
async function webProcessTimes() {
  const times = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent !== app.app.pid || !stat.includes("(WebKitWebProces")) continue;
      let total = 0;
      for (const task of await readdir(`/proc/${name}/task`)) {
        total += Number((await readFile(`/proc/${name}/task/${task}/schedstat`, "utf8")).split(" ")[0]);
      }
      times.set(Number(name), total);
    } catch {
      // Gone meanwhile.
    }
  }
  return times;
}

// The web process that runs the page of `handle`: the one a busy page keeps busy.
async function processOfPage(handle) {
  const before = await webProcessTimes();
  await app.session.switchToWindow(handle);
  try {
    await app.evaluate("const end = performance.now() + 500; while (performance.now() < end); return true;");
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
  const after = await webProcessTimes();
  const busiest = [...after].map(([pid, ns]) => [pid, ns - (before.get(pid) ?? 0)]).sort((a, b) => b[1] - a[1]);
  return busiest[0][0];
}

test("the panel runs in the main window's web process, the player's remote page in one of its own", async () => {
  let playerHandle = null;
  await waitFor("the player page", async () => {
    for (const handle of await app.session.windowHandles()) {
      if (handle === mainHandle || handle === panelHandle) continue;
      await app.session.switchToWindow(handle);
      try {
        const answer = await app.evaluate("return location.origin;", [], 3000);
        if (answer.value?.startsWith("https://")) playerHandle = handle;
      } catch {
        // Still loading.
      } finally {
        await app.session.switchToWindow(mainHandle);
      }
    }
    return playerHandle !== null;
  }, 30_000);
  const main = await processOfPage(mainHandle);
  assert.equal(await processOfPage(panelHandle), main);
  assert.notEqual(await processOfPage(playerHandle), main);
});

test("the panel's commands seek the player's video and loop a stretch of it", async () => {
  const timesOf = async (after) =>
    (await studyEvents()).slice(after).filter((event) => event.type === "time" && event.videoId === XHR_VIDEO);
  let mark = (await studyEvents()).length;
  await control({ type: "seek", time: 4 });
  await waitFor("the time after the seek", async () => (await timesOf(mark)).some((event) => Math.abs(event.time - 4) < 0.05));

  mark = (await studyEvents()).length;
  await control({ type: "loop", start: 1, end: 2 });
  await control({ type: "play" });
  await waitFor("playing inside the loop", async () =>
    (await timesOf(mark)).some((event) => !event.paused && event.time >= 1.5 && event.time < 2), 15_000, 100);
  // Two and a half seconds of play from the loop's start would pass its end
  // without the loop.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const looped = (await timesOf(mark)).filter((event) => !event.paused);
  assert.ok(looped.length >= 4, JSON.stringify(looped));
  assert.ok(looped.every((event) => event.time >= 0.9 && event.time <= 2.2), JSON.stringify(looped.map((event) => event.time)));

  await control({ type: "clearLoop" });
  await control({ type: "pause" });
  mark = (await studyEvents()).length;
  await waitFor("paused", async () => (await timesOf(mark)).some((event) => event.paused));
});

test("a frame of a YouTube page, a music page and a Google page cannot reach the bridge", async () => {
  // The watch page's frame calls the bridge every half second; the call
  // never reaches the application.
  assert.ok(site.requests.some((request) => request.path === "/embed/frame"), "the frame was loaded");
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(refusedEvents(), 0, app.app.output);

  for (const [address, host] of [["https://music.youtube.com/", "music.youtube.com"], ["https://www.google.com/", "www.google.com"]]) {
    const served = site.requests.length;
    await control({ type: "navigate", url: address });
    await waitFor(`${host} loaded`, async () => site.requests.slice(served).some((request) => request.host === host));
    const refusedBefore = refusedEvents();
    await waitFor(`refusals from ${host}`, async () => refusedEvents() >= refusedBefore + 2);
  }
  const probes = (await studyEvents()).filter((event) => event.type === "probe");
  assert.deepEqual(probes, []);
});

// The view of the player window showing an address that starts with `prefix`.
async function viewShowing(prefix) {
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchToWindow(handle);
    try {
      const answer = await app.evaluate("return location.href;", [], 3000);
      if (answer.value?.startsWith(prefix)) return handle;
    } catch {
      // A view that does not answer is not the one.
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  return null;
}

// Posts a bridge call from the page in `handle`, as the caption script does.
async function postBridgeCall(handle, detailScript) {
  await app.session.switchToWindow(handle);
  try {
    const answer = await app.evaluate(
      `const detail = ${detailScript};
       document.dispatchEvent(new CustomEvent("ardevo-bridge-call", { detail }));
       return detail.length;`,
    );
    if ("error" in answer) throw new Error(answer.error);
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

const DEEP_CALL = `'{"command":"youtube_study_event","args":{"payload":' + "[".repeat(200000) + "]".repeat(200000) + '}}'`;

test("a bridge call nested 200,000 deep from a page that may not call, or from one that may, is refused and the program goes on", async () => {
  let served = site.requests.length;
  await control({ type: "navigate", url: "https://www.google.com/" });
  let google;
  await waitFor("the Google page", async () => (google = await viewShowing("https://www.google.com/")) !== null, 15_000, 200);
  await postBridgeCall(google, DEEP_CALL);
  // The page's own calls, made after the deep one, are still refused one by one.
  const refusedBefore = refusedEvents();
  await waitFor("refusals after the deep call", async () => refusedEvents() >= refusedBefore + 2);

  served = site.requests.length;
  await control({ type: "navigate", url: `https://www.youtube.com/watch?v=${FETCH_VIDEO}` });
  await waitFor("the watch page loaded", async () => site.requests.slice(served).some((request) => request.host === "www.youtube.com"));
  let watch;
  await waitFor("the watch page", async () => (watch = await playerHandle()) !== null, 15_000, 200);
  await postBridgeCall(watch, DEEP_CALL);
  await postBridgeCall(watch, `JSON.stringify({ command: "youtube_study_event", args: { payload: { type: "after-deep" } } })`);
  await eventMatching("the call after the deep one", (event) => event.type === "after-deep");
  assert.deepEqual(await app.call("open_youtube_study_window", { url: null }), { value: null });
});

async function opened() {
  try {
    return (await readFile(openedLog, "utf8")).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

function playerHandle() {
  return viewShowing("https://www.youtube.com/watch");
}

async function click(selector) {
  const found = await app.session.request("POST", "/element", { using: "css selector", value: selector });
  await app.session.request("POST", `/element/${Object.values(found)[0]}/click`, {});
}

test("a clicked link to an address outside the player is refused before any request; the browser opens it from the page only", async () => {
  await control({ type: "navigate", url: `https://www.youtube.com/watch?v=${FETCH_VIDEO}` });
  let player;
  await waitFor("the player's watch page", async () => (player = await playerHandle()) !== null, 15_000, 200);
  const outside = "https://www.example.org/elsewhere";
  await app.session.switchToWindow(player);
  try {
    const frame = await app.session.request("POST", "/element", { using: "css selector", value: "#embedded" });
    await app.session.request("POST", "/frame", { id: frame });
    const served = site.requests.length;
    await click("#away");

    // The frame's click is decided before the page's: had it opened the
    // browser, its address would be there by the time the page's is.
    await app.session.request("POST", "/frame/parent", {});
    await click("#outside");
    await waitFor("the browser to be asked", async () => (await opened()).length > 0);
    assert.deepEqual(await opened(), [outside]);
    assert.match((await app.evaluate("return location.href;")).value, /^https:\/\/www\.youtube\.com\/watch\?v=/);
    assert.deepEqual(site.requests.slice(served).filter((request) => request.host === "www.example.org"), [],
      "no request left the player for the outside host");
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
});

test("a page's script cannot replace the player's page with a document it made; its frames still load them", async () => {
  await control({ type: "navigate", url: `https://www.youtube.com/watch?v=${FETCH_VIDEO}` });
  let player;
  await waitFor("the player's watch page", async () => (player = await playerHandle()) !== null, 15_000, 200);
  await app.session.switchToWindow(player);
  try {
    const madeDocuments = {
      blank: "'about:blank'",
      blob: "URL.createObjectURL(new Blob(['<p>made by the page</p>'], { type: 'text/html' }))",
      data: "'data:text/html,made by the page'",
    };
    for (const [name, made] of Object.entries(madeDocuments)) {
      const witness = `/embed/frame?after=${name}`;
      const started = await app.evaluate(
        `const [name, witness] = args;
         window.__stays = name;
         location.href = ${made};
         // Frames asked for after the page's own navigation, a new one every
         // quarter second until one loads (a navigation of the page stops the
         // frames loading when it starts): had that navigation replaced the
         // page, they would go with it.
         let asked = 0;
         const timer = setInterval(() => {
           const frame = document.createElement("iframe");
           frame.onload = () => clearInterval(timer);
           frame.src = "https://www.youtube.com" + witness + "&n=" + ++asked;
           document.body.append(frame);
         }, 250);
         return true;`,
        [name, witness],
      );
      assert.deepEqual(started, { value: true });
      const pageLeft = async () => {
        try {
          return (await app.evaluate("return window.__stays ?? null;", [], 3000)).value !== name;
        } catch {
          return false;
        }
      };
      await waitFor(`a frame asked for after ${name}, or the page gone`, async () =>
        site.requests.some((request) => request.host === "www.youtube.com" && request.path.startsWith(`${witness}&`)) ||
        (await pageLeft()),
      15_000, 100);
      const shown = (await app.evaluate("return [location.href, window.__stays ?? null];")).value;
      assert.match(shown[0], /^https:\/\/www\.youtube\.com\/watch\?v=/, name);
      assert.equal(shown[1], name);
    }

    // Frames of the page still load the documents it makes.
    await app.evaluate(
      `for (const [id, set] of [
         ["made-srcdoc", (frame) => { frame.srcdoc = "<p id=made>srcdoc</p>"; }],
         ["made-blob", (frame) => { frame.src = URL.createObjectURL(new Blob(["<p id=made>blob</p>"], { type: "text/html" })); }],
       ]) {
         const frame = document.createElement("iframe");
         frame.id = id;
         set(frame);
         document.body.append(frame);
       }
       return true;`,
    );
    let framed;
    await waitFor("the frames' own documents", async () => {
      framed = (await app.evaluate(
        `return ["made-srcdoc", "made-blob"].map((id) =>
           document.getElementById(id).contentDocument?.getElementById("made")?.textContent ?? null);`,
      )).value;
      return framed.every((text) => text !== null);
    });
    assert.deepEqual(framed, ["srcdoc", "blob"]);
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
});

// Documents a page makes that no stage before the load can tell from a
// frame's: about:srcdoc in the top frame, and a form's POST to a blob: address.
const PAGE_MADE_NAVIGATIONS = [
  ["about:srcdoc", "location.href = 'about:srcdoc';"],
  ["about:srcdoc with a query", "location.href = 'about:srcdoc?x';"],
  ["about:srcdoc with a fragment", "location.href = 'about:srcdoc#x';"],
  ["about:srcdoc from a srcdoc frame", `const frame = document.createElement("iframe");
     frame.srcdoc = "<script>top.location = 'about:srcdoc';<\\/script>";
     document.body.append(frame);`],
  ["a form posted to a blob: address", `const form = document.createElement("form");
     form.method = "post";
     form.action = URL.createObjectURL(new Blob(["<p>made by the page</p>"], { type: "text/html" }));
     document.body.append(form);
     form.submit();`],
];

test("a page-made document that reaches the player's top frame gives way to the player's page at once", async () => {
  const shown = {};
  const expected = {};
  for (const [index, [name, navigate]] of PAGE_MADE_NAVIGATIONS.entries()) {
    // Each case starts on a watch page of its own address, marked.
    const page = `https://www.youtube.com/watch?v=${FETCH_VIDEO}&made=${index}`;
    expected[name] = { href: page, loadedAgain: true };
    await control({ type: "navigate", url: page });
    let player = null;
    await waitFor(`the watch page before ${name}`, async () => (player = await viewShowing(page)) !== null, 15_000, 100);
    await app.session.switchToWindow(player);
    try {
      assert.deepEqual(await app.evaluate(`window.__before = args[0]; ${navigate} return true;`, [name]), { value: true }, name);
      // What the top frame shows: its address, and whether its document was
      // loaded after the page's navigation. A page-made document that stayed
      // would be shown here for good.
      const backOnPage = async () => {
        try {
          shown[name] = (await app.evaluate(
            "return { href: location.href, loadedAgain: window.__before !== args[0] && document.getElementById('embedded') !== null };",
            [name], 3000)).value;
        } catch {
          return false;
        }
        return shown[name]?.href === page && shown[name].loadedAgain;
      };
      try {
        await waitFor(`the player's page after ${name}`, backOnPage, 15_000, 100);
      } catch {
        // The assertion below says what the top frame showed instead.
      }
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  assert.deepEqual(shown, expected);
});

// The view whose page has the element, or null.
async function viewWith(selector) {
  for (const handle of await app.session.windowHandles()) {
    await app.session.switchToWindow(handle);
    try {
      const answer = await app.evaluate("return document.querySelector(args[0]) !== null;", [selector], 3000);
      if (answer.value === true) return handle;
    } catch {
      // A view that does not answer is not the one.
    } finally {
      await app.session.switchToWindow(mainHandle);
    }
  }
  return null;
}

test("a page that cannot be loaded shows the program's own page, and Try again loads it once the network is back", async () => {
  site.setOffline(true);
  // An address never loaded before, so no cache can answer it.
  const url = "https://www.youtube.com/watch?v=offline0001";
  let player;
  try {
    await control({ type: "navigate", url });
    await waitFor("the player's failed page", async () => (player = await viewWith("#retry")) !== null, 20_000, 200);
  } finally {
    site.setOffline(false);
  }
  await app.session.switchToWindow(player);
  try {
    const shown = (await app.evaluate(
      "return { lang: document.documentElement.lang, title: document.querySelector('h1').textContent, advice: document.querySelector('p').textContent, retry: document.querySelector('#retry').textContent, href: document.querySelector('#retry').href, scripts: document.scripts.length };",
    )).value;
    assert.deepEqual(shown, {
      lang: "en",
      title: "Couldn't load the page",
      advice: "Check that this PC is connected to the internet. Once it is, load the page again with the button below.",
      retry: "Try again",
      href: url,
      scripts: 0,
    });
    await app.screenshot("youtube-player-offline-en");
    const served = site.requests.length;
    await click("#retry");
    await waitFor("the watch page asked for again", async () =>
      site.requests.slice(served).some((request) => request.host === "www.youtube.com" && request.path === "/watch?v=offline0001"), 20_000);
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
  await waitFor("the watch page shown in place of the failure", async () => (await playerHandle()) !== null && (await viewWith("#retry")) === null, 20_000, 200);
});
