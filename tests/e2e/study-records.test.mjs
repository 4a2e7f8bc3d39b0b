// Study records in the real application: listening time counted by two
// player windows at once without losing each other's seconds and not counted
// once no audio is open, a seek on either form of the seek bar counting as
// a study action while paused, a Discord post of today's record to a local stand-in
// with the exact body, the study log written as CSV and read back (also by a
// strict CSV reader), and the
// goal panel's chart in both themes.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, startApp } from "./lib/harness.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { pointerTools } from "./lib/pointer.mjs";
import { waitFor } from "./lib/processes.mjs";

process.env.LANGUAGE = "en";

let folder;
let first;
let second;
let app;
let mainHandle;
let hookServer;
const hookRequests = [];

before(async () => {
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-study-"));
  first = path.join(folder, "dialogue.mp3");
  second = path.join(folder, "second talk.mp3");
  for (const file of [first, second]) {
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=120", "-c:a", "libmp3lame", file);
  }
  hookServer = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      hookRequests.push({ method: request.method, url: request.url, headers: request.headers, body: Buffer.concat(chunks) });
      response.writeHead(204).end();
    });
  });
  await new Promise((resolve) => hookServer.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${hookServer.address().port}`;
  app = await startApp({ env: { ARDEVO_WEBHOOK_ORIGIN: origin } });
  [mainHandle] = await app.session.windowHandles();
  await page("localStorage.setItem('videoplayer.uiLanguage.v1', 'en'); return true;");
  await reloadPage();
});

after(async () => {
  await app?.stop();
  hookServer?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  if ("error" in answer) throw new Error(answer.error);
  return answer.value;
}

async function reloadPage() {
  await page("window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  await waitFor("the reloaded page", async () => {
    try {
      return await page("return !window.__beforeReload && document.readyState === 'complete' && typeof window.__appEvent === 'function';");
    } catch {
      return false;
    }
  });
}

const todaySeconds = () =>
  page(`const d = new Date(); const two = (n) => String(n).padStart(2, "0");
        const key = d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
        return JSON.parse(localStorage.getItem("videoplayer.audioStudyTime.v1") ?? "{}")[key] ?? 0;`);

const playing = () => page("const v = document.querySelector('#video'); return !v.paused && v.readyState >= 2 && v.currentTime > 0;");
const counting = () => page("return document.querySelector('#audio-goal-button').classList.contains('is-counting');");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openInMain(file) {
  await page(
    `const [module, file] = args; const core = await import(module);
     await core.emitTo(window.__ardevoShell.webviewLabel, "open-files", [file]); return true;`,
    [I18N_MODULE, file],
  );
  await waitFor("the audio playing", playing, 30_000);
}

async function playerWindow() {
  for (const handle of await app.session.windowHandles()) {
    if (handle === mainHandle) continue;
    await app.session.switchToWindow(handle);
    const label = await app.evaluate("return window.__ardevoShell?.windowLabel ?? null;");
    await app.session.switchToWindow(mainHandle);
    if (label.value?.startsWith("player-")) return handle;
  }
  return null;
}

async function inWindow(handle, work) {
  await app.session.switchToWindow(handle);
  try {
    return await work();
  } finally {
    await app.session.switchToWindow(mainHandle);
  }
}

test("two windows playing at once both count, and nothing counts without audio", async () => {
  await openInMain(first);
  assert.deepEqual(await app.call("open_in_new_window", { path: second }), { value: null });
  let other = null;
  await waitFor("the second window", async () => (other = await playerWindow()) !== null, 30_000);
  await inWindow(other, () => waitFor("the second window playing", playing, 30_000));
  await waitFor("both counting", async () => (await counting()) && (await inWindow(other, counting)), 10_000);

  // Each window's page notes its own writes of the seconds: when, the
  // stored value it replaced and the value it wrote.
  const logWrites = () => page(`const set = Storage.prototype.setItem;
    const today = (text) => { const d = new Date(); const two = (n) => String(n).padStart(2, "0");
      return JSON.parse(text ?? "{}")[d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate())] ?? 0; };
    window.__ownWrites = [];
    Storage.prototype.setItem = function (key, value) {
      if (key === "videoplayer.audioStudyTime.v1") {
        window.__ownWrites.push({ at: Date.now(), before: today(this.getItem(key)), after: today(value) });
      }
      return set.call(this, key, value);
    };
    return true;`);
  await logWrites();
  await inWindow(other, logWrites);
  const ownWrites = () => page("return window.__ownWrites;");
  const gainedSoFar = async () => {
    const writes = [...(await ownWrites()), ...(await inWindow(other, ownWrites))];
    return writes.length ? Math.max(...writes.map((w) => w.after)) - Math.min(...writes.map((w) => w.before)) : 0;
  };
  await waitFor("40 s counted", async () => (await gainedSoFar()) >= 40, 60_000, 200);
  const writesOfMain = await ownWrites();
  const writesOfOther = await inWindow(other, ownWrites);

  // No write lost another's seconds: taken in order (a write adds seconds,
  // so of two in one millisecond the one that found less came first), each
  // replaced exactly what the write before it stored.
  const all = [...writesOfMain, ...writesOfOther].sort((a, b) => a.at - b.at || a.before - b.before);
  for (const [index, write] of all.entries()) {
    if (index > 0) assert.equal(write.before, all[index - 1].after, `write ${index} of ${all.length} replaced another's value`);
  }
  // Each window counted every second of its own, no more and no less. A
  // write holds its ticks' seconds, and a tick's seconds run up to the tick,
  // which comes after the window's write before and not after the write
  // itself (a busy page writes late, so a write's time alone does not tell
  // where its seconds reach). So the seconds of writes 2..n lie between the
  // times of writes 1 and n - 1 and those of writes 0 and n.
  for (const [name, writes] of [["the main window", writesOfMain], ["the second window", writesOfOther]]) {
    const n = writes.length - 1;
    assert.ok(n >= 3, `${name} wrote ${writes.length} times`);
    const added = writes.slice(2).reduce((sum, write) => sum + (write.after - write.before), 0);
    const least = (writes[n - 1].at - writes[1].at) / 1000;
    const most = (writes[n].at - writes[0].at) / 1000;
    assert.ok(added >= least - 1e-6 && added <= most + 1e-6,
      `${name} added ${added} s where its writes allow ${least} to ${most} s`);
  }

  const files = await page(`return Object.values(JSON.parse(localStorage.getItem("videoplayer.audioStudyFiles.v1")))[0];`);
  assert.deepEqual(
    files.map((file) => file.name).sort(),
    ["dialogue.mp3", "second talk.mp3"],
  );
  assert.equal(files[0].folder, path.basename(folder));

  await page("document.querySelector('#media-back').click(); return true;");
  await inWindow(other, () => page("document.querySelector('#media-back').click(); return true;"));
  await waitFor("counting stopped", async () => !(await counting()) && !(await inWindow(other, counting)), 10_000);
  const stopped = await todaySeconds();
  await sleep(3000);
  assert.equal(await todaySeconds(), stopped);
});

test("a Discord post carries today's record as the exact body", async () => {
  // No window counts now, so today's record is fixed: the counted files and 754.6 s.
  const files = await page(
    `const two = (n) => String(n).padStart(2, "0"); const d = new Date();
     const key = d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
     localStorage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ [key]: 754.6 }));
     localStorage.setItem("videoplayer.integrations.v1", JSON.stringify({ discordUrl: " https://discord.com/api/webhooks/42/token ", slackUrl: "" }));
     document.querySelector('#audio-calendar-button').click();
     document.querySelector('[data-report="discord"]').click();
     return JSON.parse(localStorage.getItem("videoplayer.audioStudyFiles.v1"))[key];`,
  );
  await waitFor("the post", async () => hookRequests.length > 0, 20_000);
  await waitFor("the posted status", async () => (await page("return document.querySelector('#status').textContent;")) === "Posted to Discord");
  const [request] = hookRequests;
  assert.equal(request.method, "POST");
  assert.equal(request.url, "/api/webhooks/42/token");
  assert.equal(request.headers["content-type"], "application/json");
  assert.equal(request.headers["user-agent"], "Ardevo/0.1");
  const folderName = path.basename(folder);
  const listed = files.map((file) => `- ${folderName}/${file.name}`).join("\n");
  assert.equal(
    request.body.toString("utf8"),
    JSON.stringify({ content: `【Study log】Listening (12m 34s)\nToday's total study time: 12m 34s\n\nFiles studied:\n${listed}` }),
  );
});

test("the study log is saved as CSV and reads back", async () => {
  await page(
    `localStorage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ "2025-01-01": 750, "2025-01-02": 0.4, "2025-01-03": 59 }));
     localStorage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify({ "2025-01-01": [{ path: null, name: "a, b.mp3", folder: "日本語" }] }));
     document.querySelector('#audio-calendar-button').click();
     setTimeout(() => document.querySelector('[data-report="csv"]').click(), 0);
     return true;`,
  );
  let dialogs;
  await waitFor("the save dialog", async () => {
    dialogs = (await app.call("e2e_open_dialogs")).value;
    return dialogs?.fileChooser != null;
  }, 20_000);
  assert.equal(dialogs.fileChooser.name, `study-log-${new Date().toLocaleDateString("sv-SE")}.csv`);
  const out = path.join(folder, "log.csv");
  await app.call("e2e_answer_dialog", { accept: true, path: out });
  await waitFor("the saved status", async () =>
    (await page("return document.querySelector('#status').textContent;")) === "Study log saved. You can open it in Excel", 20_000);
  const bytes = await readFile(out);
  assert.equal(
    bytes.toString("utf8"),
    "\uFEFFDate,Study time (min),Study time,Files,Studied files\r\n" +
      '2025-01-01,12.5,12m 30s,1,"日本語/a, b.mp3"\r\n' +
      "2025-01-03,1,59s,0,\r\n",
  );
});

// A strict RFC 4180 reader: records end with CR LF (the last one too), a
// field is either bare (no quote, comma, CR or LF) or wholly quoted with
// inner quotes doubled, and every record has as many fields as the header.
function readStrictCsv(text) {
  const records = [];
  let record = [];
  let i = 0;
  const fail = (why) => {
    throw new Error(`${why} at offset ${i}`);
  };
  while (i < text.length) {
    let field = "";
    if (text[i] === '"') {
      i += 1;
      for (;;) {
        if (i >= text.length) fail("unterminated quoted field");
        if (text[i] === '"') {
          if (text[i + 1] === '"') {
            field += '"';
            i += 2;
          } else {
            i += 1;
            break;
          }
        } else {
          field += text[i];
          i += 1;
        }
      }
    } else {
      while (i < text.length && text[i] !== "," && text[i] !== "\r") {
        if (text[i] === '"' || text[i] === "\n") fail("quote or line feed in a bare field");
        field += text[i];
        i += 1;
      }
    }
    record.push(field);
    if (text[i] === ",") {
      i += 1;
    } else if (text.startsWith("\r\n", i)) {
      i += 2;
      records.push(record);
      record = [];
    } else {
      fail("a field not followed by a comma or CR LF");
    }
  }
  if (record.length > 0) fail("the last record has no CR LF");
  for (const row of records) if (row.length !== records[0].length) fail(`a record of ${row.length} fields`);
  return records;
}

test("a study log with Japanese, commas, quotes and line breaks reads back through a strict CSV reader", async () => {
  const files = {
    "2025-03-01": [
      { path: null, name: '彼は "Hello, world" と言った.mp3', folder: "英会話, 初級" },
      { path: null, name: "一行目\n二行目.mp3", folder: "" },
    ],
    "2025-03-02": [{ path: null, name: "セミコロン; と \"引用\".mp3", folder: "ニュース" }],
  };
  await page(
    `localStorage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify({ "2025-03-01": 3600, "2025-03-02": 95.5 }));
     localStorage.setItem("videoplayer.audioStudyFiles.v1", JSON.stringify(args[0]));
     document.querySelector('#status').textContent = "";
     document.querySelector('#audio-calendar-button').click();
     setTimeout(() => document.querySelector('[data-report="csv"]').click(), 0);
     return true;`,
    [files],
  );
  await waitFor("the save dialog", async () => (await app.call("e2e_open_dialogs")).value?.fileChooser != null, 20_000);
  const out = path.join(folder, "log-quoted.csv");
  await app.call("e2e_answer_dialog", { accept: true, path: out });
  await waitFor("the saved status", async () =>
    (await page("return document.querySelector('#status').textContent;")) === "Study log saved. You can open it in Excel", 20_000);
  const bytes = await readFile(out);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(3));
  // Line breaks inside a quoted field are written as CR LF too, which a
  // spreadsheet shows as the same line break.
  const rows = readStrictCsv(text).map((row) => row.map((cell) => cell.replaceAll("\r\n", "\n")));
  assert.deepEqual(rows, [
    ["Date", "Study time (min)", "Study time", "Files", "Studied files"],
    ["2025-03-01", "60", "1h 0m", "2", '英会話, 初級/彼は "Hello, world" と言った.mp3 / 一行目\n二行目.mp3'],
    ["2025-03-02", "1.6", "1m 35s", "1", 'ニュース/セミコロン; と "引用".mp3'],
  ]);
});

test("the goal panel draws its chart in both themes", async () => {
  await page(
    `const two = (n) => String(n).padStart(2, "0");
     const key = (d) => d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
     const seconds = {};
     const pattern = [0, 900, 1800, 2400, 600, 0, 1900, 2700, 1500, 300, 2000, 1860, 3000, 1200];
     for (let i = 0; i < 400; i += 1) {
       const d = new Date(); d.setDate(d.getDate() - i);
       const value = pattern[i % pattern.length];
       if (value > 0) seconds[key(d)] = value;
     }
     localStorage.setItem("videoplayer.audioStudyTime.v1", JSON.stringify(seconds));
     localStorage.setItem("videoplayer.studyGoalMinutes.v1", "30");
     localStorage.setItem("videoplayer.studyGoalTime.v1", "21:00");
     return true;`,
  );
  await reloadPage();
  await openInMain(first);
  await page("document.querySelector('#video').pause(); document.querySelector('#audio-goal-button').click(); return true;");
  const chart = await page(`const bars = document.querySelectorAll('#study-goal-chart .study-bar');
    return { bars: bars.length, current: bars[bars.length - 1].classList.contains('is-current'),
             label: document.querySelector('#study-goal-chart').getAttribute('aria-label'),
             tab: document.querySelector('#study-goal-tab-progress').textContent,
             streak: document.querySelector('#study-goal-streak').textContent,
             rules: document.querySelectorAll('#study-goal-rules-list li').length };`);
  assert.equal(chart.bars, 14);
  assert.equal(chart.current, true);
  assert.match(chart.label, /^Goal met on \d+ of the last 14 days$/);
  assert.match(chart.tab, /^\d+ min \/ 30 min/);
  assert.match(chart.streak, /streak \(best \d+\)$/);
  assert.equal(chart.rules, 6);
  await app.screenshot("study-goal-day-dark-en");
  await page("document.querySelector('.study-goal-tab[data-period=\"month\"]').click(); return true;");
  assert.equal(await page("return document.querySelectorAll('#study-goal-chart .study-bar').length;"), 12);
  await app.screenshot("study-goal-month-dark-en");
  await page(`localStorage.setItem("videoplayer.appearance.v2", JSON.stringify({ theme: "light", glass: false }));
              localStorage.setItem('videoplayer.uiLanguage.v1', 'ja'); return true;`);
  await reloadPage();
  await openInMain(first);
  await page("document.querySelector('#video').pause(); document.querySelector('#audio-goal-button').click(); document.querySelector('.study-goal-tab[data-period=\"week\"]').click(); return true;");
  assert.match(await page("return document.querySelector('#study-goal-chart').getAttribute('aria-label');"), /^直近12週のうち\d+週ノルマ達成$/);
  await app.screenshot("study-goal-week-light-ja");
});

test("a seek while paused counts the next 60 s, on the single seek row and on the eight rows alike", async () => {
  const { click } = pointerTools(() => app, page);
  await reloadPage();
  await openInMain(second);
  await waitFor("the eight rows", () => page("return document.querySelector('.seek-multi-track:not(.is-disabled)') !== null;"));
  // The page's clock is moved on by hand: past the five minutes after the
  // pause and the 60 s after any study action, only a new one counts.
  await page(`window.__realNow ??= Date.now;
    window.__clockShift = 0;
    Date.now = () => window.__realNow() + window.__clockShift;
    // The pause counts from its event, which comes later: the clock moves
    // on only after it.
    const video = document.querySelector('#video');
    await new Promise((resolve) => {
      video.addEventListener('pause', resolve, { once: true });
      video.pause();
    });
    return true;`);
  const seeks = [
    ["the single row", () => page(`const seek = document.querySelector('#seek');
      seek.value = String(Number(seek.max) / 3);
      seek.dispatchEvent(new Event('input', { bubbles: true }));
      return true;`)],
    ["the eight rows", () => click('.seek-multi-track[data-row="5"]')],
  ];
  try {
    for (const [form, seek] of seeks) {
      await page("window.__clockShift += 400_000; return true;");
      await waitFor(`counting stopped before a seek on ${form}`, async () => !(await counting()), 10_000);
      await seek();
      await waitFor(`counting after a seek on ${form}`, counting, 10_000);
    }
  } finally {
    await page("Date.now = window.__realNow; return true;");
  }
});
