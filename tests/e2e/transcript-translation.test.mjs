// Translation in the main window through the real application, against the
// fake translation server (fake_llama_server, started by the application as
// its installed llama-server on the fixed port 17960): translate_texts from
// the page, the transcript list's Japanese button with X.ja.srt, failed
// lines (and a failed one corrected and translated again), and the
// translation card, with Escape over the text stage and over the shadowing
// card (recorded from WebKit's fake microphone). Run inside a private network
// namespace:
//   unshare -n sh -c 'ip link set lo up && tests/e2e/run build/src/ardevo-e2e tests/e2e/transcript-translation.test.mjs'
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { I18N_MODULE, reloadMainPageWith, startApp } from "./lib/harness.mjs";
import { installFakeEngine } from "./lib/fake-engine.mjs";
import { ffmpeg } from "./lib/fixtures.mjs";
import { imagePageTools } from "./lib/image-tools-page.mjs";
import { canConnect, waitFor } from "./lib/processes.mjs";

let folder;
let app;
let dataHome;
let talk;
let broken;
let long;
let notes;
const { open, waitForDialog, answerDialog } = imagePageTools(() => app);

const srtTime = (s) => {
  const ms = Math.round(s * 1000);
  const two = (n) => String(n).padStart(2, "0");
  return `${two(Math.floor(ms / 3600000))}:${two(Math.floor(ms / 60000) % 60)}:${two(Math.floor(ms / 1000) % 60)},${String(ms % 1000).padStart(3, "0")}`;
};
const srt = (cues) => cues.map(([start, end, text], i) => `${i + 1}\n${srtTime(start)} --> ${srtTime(end)}\n${text}\n`).join("\n");

before(async () => {
  // A server already answering there would be used as it is.
  assert.equal(await canConnect(17960), false, "port 17960 is busy");
  folder = await mkdtemp(path.join(tmpdir(), "ardevo-e2e-translation-"));
  // The profile's data folder is known only once the app runs: the engine
  // goes under a data folder of our own, handed over as XDG_DATA_HOME.
  dataHome = path.join(folder, "data");
  const expected = await installFakeEngine(dataHome);
  talk = path.join(folder, "talk.mp3");
  broken = path.join(folder, "broken.mp3");
  long = path.join(folder, "long.mp3");
  for (const file of [talk, broken, long]) ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=9", "-c:a", "libmp3lame", file);
  await writeFile(path.join(folder, "talk.srt"), srt([
    [0, 3, "Good morning, everyone."],
    [3, 6, "[fail] This line cannot be translated."],
    [6, 8.5, "See you tomorrow."],
  ]));
  await writeFile(path.join(folder, "long.srt"), srt(Array.from({ length: 12 }, (_, i) => [i * 0.7, i * 0.7 + 0.6, `Line ${i} of the long talk.`])));
  await writeFile(path.join(folder, "broken.srt"), srt([[0, 4, "[fail] One."], [4, 8, "[fail] Two."]]));
  notes = path.join(folder, "notes.txt");
  await writeFile(notes, "The committee met today.\n");
  // Each answer takes a moment, so that a translation can be stopped midway.
  app = await startApp({ env: { XDG_DATA_HOME: dataHome, FAKE_ENGINE_DELAY_MS: "150", ARDEVO_E2E_MOCK_CAPTURE: "1", ...expected } });
  // The page before the reload may already read as loaded in Japanese: the
  // reload marks it, so that the test starts only on the new page.
  await reloadMainPageWith(app, { "videoplayer.uiLanguage.v1": "ja", "videoplayer.audioListenMode.v1": "study" });
  await waitFor("the page in Japanese", async () =>
    (await app.evaluate("return document.documentElement.lang === 'ja' && typeof window.__appEvent === 'function';")).value === true);
});

after(async () => {
  await app?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function page(script, args = [], timeoutMs) {
  const answer = await app.evaluate(script, args, timeoutMs);
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
}

// translate_texts from the page with the events it hears meanwhile.
function translateTexts(texts, options) {
  return page(
    `const [module, texts, options] = args;
     const core = await import(module);
     const events = [];
     const stop = await core.listen("translate-texts://progress", (m) => events.push({ keys: Object.keys(m.payload), ...m.payload }));
     let answer;
     try {
       answer = { value: await core.invoke("translate_texts", { texts, options, root: null }) };
     } catch (error) {
       answer = { error: String(error?.message ?? error) };
     }
     const deadline = Date.now() + 5000;
     while (!events.some((e) => e.done === texts.length) && Date.now() < deadline) {
       await new Promise((r) => setTimeout(r, 20));
     }
     stop();
     return { answer, events };`,
    [I18N_MODULE, texts, options],
    90_000,
  );
}

test("a page call of translate_texts answers in order and reports each text done", async () => {
  const { answer, events } = await translateTexts(["Good morning.", " ", "Um, see you."], {
    form: "polite",
    glossary: [{ source: "morning", target: "朝" }],
    easy: false,
  });
  assert.deepEqual(answer, { value: ["訳:Good morning.", "", "訳:see you."] });
  assert.deepEqual(
    events.map(({ keys, done, total, failed }) => ({ keys, done, total, failed })),
    [0, 1, 2, 3].map((done) => ({ keys: ["done", "total", "failed"], done, total: 3, failed: 0 })),
  );
});

test("a text that fails twice leaves an empty line; when every text fails the call fails", async () => {
  const partly = await translateTexts(["one", "[fail] two", "three"], null);
  assert.deepEqual(partly.answer, { value: ["訳:one", "", "訳:three"] });
  const none = await translateTexts(["[fail] one", "[fail] two"], null);
  assert.match(none.answer.error, /^Couldn't translate the texts: /);
  assert.deepEqual(partly.events.at(-1), { keys: ["done", "total", "failed"], done: 3, total: 3, failed: 1 });
  assert.deepEqual(none.events.at(-1), { keys: ["done", "total", "failed"], done: 2, total: 2, failed: 2 });
});

const lines = () =>
  page(`return [...document.querySelectorAll('#audio-transcript-list .audio-transcript-line')].map((line) => ({
    en: line.querySelector('.audio-transcript-en').textContent,
    ja: [...line.querySelectorAll('.audio-transcript-ja')].map((ja) => ({ text: ja.textContent, failed: ja.classList.contains('is-failed') })),
  }));`);

const jaButton = () =>
  page(`const b = document.querySelector('#audio-transcript-ja');
        return { label: b.textContent, pressed: b.getAttribute('aria-pressed'), disabled: b.disabled };`);

// Every text the status line and the job chip show from now on, but the
// waveform's: the opened file's waveform is made meanwhile and says so on the
// same line, at any moment.
function recordStatus() {
  return page(`window.__shown = [];
    const waveform = /波形/;
    const note = (node) => new MutationObserver(() => {
      if (node.textContent && !waveform.test(node.textContent)) window.__shown.push(node.textContent);
    })
      .observe(node, { childList: true, characterData: true, subtree: true });
    note(document.querySelector('#status'));
    note(document.querySelector('#job-chip-text'));
    return true;`);
}

function requestCount() {
  return readFile(path.join(dataHome, "com.tovaro.velparo.free", "live-translate", "translation.log"), "utf8")
    .then((text) => text.split("\n").filter((line) => line.startsWith("request: ")).length)
    .catch(() => 0);
}

test("the Japanese button puts Japanese under the English, marks the failed line and writes X.ja.srt", async () => {
  await open(talk);
  await waitFor("the transcript", async () => (await lines()).length === 3, 20_000);
  await waitFor("the engine known as installed", async () =>
    page("return document.querySelector('#engine-setup-notice').hidden && !document.querySelector('#audio-transcript-ja').disabled;"));
  assert.deepEqual(await jaButton(), { label: "日本語訳", pressed: "false", disabled: false });
  // The settings' options go with the request; a glossary line without a
  // term is left out without a word.
  await page(`localStorage.setItem('videoplayer.liveTranslate.v1', JSON.stringify({ form: 'polite', glossary: 'morning = 朝\\nhawkish' })); return true;`);
  await recordStatus();
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the Japanese lines", async () => (await lines()).some((line) => line.ja.length > 0), 60_000);

  assert.deepEqual(await lines(), [
    { en: "Good morning, everyone.", ja: [{ text: "訳:Good morning, everyone.", failed: false }] },
    { en: "[fail] This line cannot be translated.", ja: [{ text: "訳せませんでした", failed: true }] },
    { en: "See you tomorrow.", ja: [{ text: "訳:See you tomorrow.", failed: false }] },
  ]);
  assert.deepEqual(await jaButton(), { label: "日本語訳を隠す", pressed: "true", disabled: false });
  const shown = await page("return window.__shown;");
  assert.ok(shown.includes("翻訳エンジンを起動しています…"), shown.join(" | "));
  assert.ok(shown.includes("日本語に訳しています 3/3"), shown.join(" | "));
  assert.equal(shown.at(-1), "日本語訳ができました（1 行は訳せませんでした）");
  const log = await readFile(path.join(dataHome, "com.tovaro.velparo.free", "live-translate", "translation.log"), "utf8");
  const lastRequest = JSON.parse(log.split("\n").filter((line) => line.startsWith("request: ")).at(-1).slice(9));
  assert.deepEqual(lastRequest.chat_template_kwargs, {
    form: "polite",
    glossary: [{ source: "morning", target: "朝" }],
    source_lang: "en",
    target_lang: "ja",
  });

  const companion = path.join(folder, "talk.ja.srt");
  await waitFor("talk.ja.srt", async () => existsSync(companion));
  assert.equal(
    await readFile(companion, "utf8"),
    "1\n00:00:00,000 --> 00:00:03,000\n訳:Good morning, everyone.\n\n2\n00:00:06,000 --> 00:00:08,500\n訳:See you tomorrow.\n",
  );
  await app.screenshot("transcript-translated");

  // The button then hides and shows the Japanese without translating again.
  const before = await requestCount();
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  assert.deepEqual(await jaButton(), { label: "日本語訳を表示", pressed: "false", disabled: false });
  assert.ok((await lines()).every((line) => line.ja.length === 0));
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  assert.equal((await lines())[0].ja[0].text, "訳:Good morning, everyone.");
  assert.equal(await requestCount(), before);
});

test("a right-click on a translated line shows its Japanese in the card without a request", async () => {
  const before = await requestCount();
  await page(`const line = document.querySelector('.audio-transcript-line[data-index="0"]');
    const r = line.getBoundingClientRect();
    line.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 5 }));
    return true;`);
  const card = await page(`const c = document.querySelector('.selection-translate-card');
    return c && { source: c.querySelector('.selection-translate-source').textContent, result: c.querySelector('.selection-translate-result').textContent,
                  credit: c.querySelector('.selection-translate-credit').textContent, copy: !c.querySelector('.selection-translate-copy').disabled };`);
  assert.deepEqual(card, { source: "Good morning, everyone.", result: "訳:Good morning, everyone.", credit: "translated by PLaMo", copy: true });
  assert.equal(await requestCount(), before);
  await page("document.querySelector('.selection-translate-close').click(); return true;");
  assert.equal(await page("return document.querySelector('.selection-translate-card');"), null);
});

const pressEscape = () => app.session.request("POST", "/actions", {
  actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
});

const popups = () => page("return { translation: document.querySelector('.selection-translate-card') !== null, study: document.querySelector('.study-card') !== null };");

// A right-click on a line, with the focus out of any text field as a
// pointer press leaves it; the line's Japanese is known, so the card shows
// it without a request.
const lineCard = (index) => page(`document.activeElement?.blur();
    const line = document.querySelector('.audio-transcript-line[data-index="' + args[0] + '"]');
    const r = line.getBoundingClientRect();
    line.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 5 }));
    return true;`, [index]);

const openShadowingCard = (index) =>
  page("document.querySelector(args[0]).click(); return true;", [`#audio-transcript-list .audio-transcript-tool[data-row-tool="shadow"][data-index="${index}"]`]);

// Closing the shadowing card cancels its recording and drops its take, so
// Escape over it closes the translation card on top and nothing more: with
// the card idle, recording, or holding a take.
test("Escape closes a line's translation card and leaves the study card open", async () => {
  await openShadowingCard(2);
  await lineCard(0);
  assert.deepEqual(await popups(), { translation: true, study: true });
  await pressEscape();
  await waitFor("the translation card to close", async () => !(await popups()).translation);
  assert.deepEqual(await popups(), { translation: false, study: true });
  await page("document.querySelector('.study-card-close').click(); return true;");
});

test("Escape over a shadowing card that is recording or holds a take closes the translation card only", async () => {
  await openShadowingCard(0);
  // Listen, then speak: the learner's part is recorded from 3.15 s after the
  // start until Stop, or until it stops by itself 6.3 s later.
  await page(`document.querySelector('.shadow-mode[data-mode="repeat"]').click();
    window.__shadowCard = document.querySelector('.study-card');
    document.querySelector('.shadow-record').click();
    return true;`);
  await waitFor("the learner's turn", () => page("return document.querySelector('.shadow-status').textContent.startsWith('どうぞ、まねして');"), 15_000);
  const card = () => page(`const c = window.__shadowCard;
    return { open: c.isConnected, recording: c.querySelector('.shadow-record').textContent === '■ 止めて採点', take: !c.querySelector('.shadow-hear').hidden };`);
  // [what the card holds, what it shows before and after Escape]
  const rows = [
    ["a recording", { open: true, recording: true, take: false }],
    ["a take", { open: true, recording: false, take: true }],
  ];
  for (const [holds, shown] of rows) {
    if (holds === "a take") {
      await page("document.querySelector('.shadow-record').click(); return true;");
      await waitFor("the take", async () => (await card()).take);
    }
    assert.deepEqual(await card(), shown, `${holds}, before`);
    await lineCard(2);
    assert.deepEqual(await popups(), { translation: true, study: true }, holds);
    await pressEscape();
    await waitFor("the translation card to close", async () => !(await popups()).translation);
    assert.deepEqual(await card(), shown, holds);
  }
  await page("document.querySelector('.study-card-close').click(); return true;");
  assert.deepEqual(await popups(), { translation: false, study: false });
});

test("a failed line corrected and translated again shows its Japanese without the failed mark", async () => {
  await page(`document.querySelector('#audio-transcript-list .audio-transcript-tool[data-row-tool="edit"][data-index="1"]').click(); return true;`);
  await waitFor("the sentence editor", () => page("return document.querySelector('.sentence-editor-input') !== null;"));
  await recordStatus();
  await page(`document.querySelector('.sentence-editor-input').value = 'This line can be translated now.';
    document.querySelector('.sentence-editor .is-primary').click();
    return true;`);
  await waitFor("the line translated again", () => page("return window.__shown.includes('直した文の日本語訳も更新しました');"), 30_000);
  assert.deepEqual(await lines(), [
    { en: "Good morning, everyone.", ja: [{ text: "訳:Good morning, everyone.", failed: false }] },
    { en: "This line can be translated now.", ja: [{ text: "訳:This line can be translated now.", failed: false }] },
    { en: "See you tomorrow.", ja: [{ text: "訳:See you tomorrow.", failed: false }] },
  ]);
  await waitFor("talk.ja.srt with the corrected line", async () =>
    (await readFile(path.join(folder, "talk.ja.srt"), "utf8")).includes("訳:This line can be translated now."));
  assert.equal(
    await readFile(path.join(folder, "talk.ja.srt"), "utf8"),
    "1\n00:00:00,000 --> 00:00:03,000\n訳:Good morning, everyone.\n\n" +
      "2\n00:00:03,000 --> 00:00:06,000\n訳:This line can be translated now.\n\n" +
      "3\n00:00:06,000 --> 00:00:08,500\n訳:See you tomorrow.\n",
  );
});

test("English selected in the memo is offered and translated in the card", async () => {
  await page(`const memo = document.querySelector('#audio-memo-input');
    memo.value = 'Nice to meet you. これはメモ';
    memo.focus();
    memo.setSelectionRange(0, 17);
    const r = memo.getBoundingClientRect();
    memo.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: r.left + 30, clientY: r.top + 10 }));
    return true;`);
  await waitFor("the translate button", () => page("return document.querySelector('.selection-translate-button')?.textContent === '訳す';"));
  await page("document.querySelector('.selection-translate-button').click(); return true;");
  await waitFor("the card's translation", () =>
    page("return document.querySelector('.selection-translate-result')?.textContent === '訳:Nice to meet you.';"), 30_000);
  assert.equal(await page("return document.querySelector('.selection-translate-copy').disabled;"), false);
  await app.screenshot("translation-card");
  // Japanese alone is not offered.
  const offered = await page(`const memo = document.querySelector('#audio-memo-input');
    memo.setSelectionRange(18, 24);
    memo.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    memo.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: 40, clientY: 40 }));
    // The offer is made after the mouse-up's own handling.
    await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => setTimeout(r, 0));
    return document.querySelectorAll('.selection-translate-button, .selection-translate-card').length;`);
  assert.equal(offered, 0);
});

// Over the text stage the popups close and the key goes on to the window's
// key handler, which takes the text back to the list, asking first about
// its unsaved changes.
test("Escape over the text stage closes the Translate offer or the card and leaves the changed text after its question", async () => {
  for (const popup of ["offer", "card"]) {
    await open(notes);
    await waitFor("the text stage", () =>
      page("return !document.querySelector('#text-stage').hidden && document.querySelector('#text-stage-body').value.startsWith('The committee');"));
    // A changed text, then "committee" selected with the pointer.
    await page(`const body = document.querySelector('#text-stage-body');
      body.focus();
      body.value += 'More.';
      body.dispatchEvent(new Event('input'));
      body.setSelectionRange(4, 13);
      const box = body.getBoundingClientRect();
      body.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: box.left + 40, clientY: box.top + 20 }));
      return true;`);
    await waitFor("the Translate offer", () => page("return document.querySelector('.selection-translate-button') !== null;"));
    if (popup === "card") {
      await page("document.querySelector('.selection-translate-button').click(); return true;");
      await waitFor("the card's translation", () =>
        page("return document.querySelector('.selection-translate-result')?.textContent === '訳:committee';"), 30_000);
    }
    // A press on the card takes the focus out of the text area.
    await page("document.activeElement?.blur(); return true;");
    await pressEscape();
    const asked = await waitForDialog(`the unsaved-changes question (${popup})`, (d) => d.message !== null);
    assert.equal(asked.message.text, "未保存の変更を破棄しますか？", popup);
    assert.equal(await page("return document.querySelectorAll('.selection-translate-button, .selection-translate-card').length;"), 0, popup);
    await answerDialog(true);
    await waitFor(`the list after ${popup}`, () => page("return document.querySelector('#text-stage').hidden && !document.querySelector('#empty').hidden;"));
  }
  assert.equal(await readFile(notes, "utf8"), "The committee met today.\n", "leaving does not save");
});

test("when no line can be translated nothing is shown or written and the failure is said", async () => {
  await open(broken);
  await waitFor("the transcript", async () => (await lines())[0]?.en === "[fail] One.", 20_000);
  await recordStatus();
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the end of the translation", async () => (await jaButton()).label === "日本語訳", 60_000);
  const shown = await page("return window.__shown;");
  assert.match(shown.at(-1), /^(Couldn't translate the texts|翻訳できませんでした): /);
  assert.ok(!shown.some((text) => text.startsWith("日本語訳ができました")), shown.join(" | "));
  assert.ok((await lines()).every((line) => line.ja.length === 0));
  assert.equal(existsSync(path.join(folder, "broken.ja.srt")), false);
});

test("the button stops a running translation; a translation whose file was closed is dropped", async () => {
  await open(long);
  await waitFor("the long transcript", async () => (await lines()).length === 12, 20_000);
  await recordStatus();
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the translation under way", () => page("return window.__shown.includes('日本語に訳しています 2/12');"), 30_000);
  assert.equal((await jaButton()).label, "訳すのを中止");
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the stopped translation", async () => (await jaButton()).label === "日本語訳", 30_000);
  const shown = await page("return window.__shown;");
  assert.match(shown.at(-1), /^(Translation was cancelled|翻訳を中止しました)$/);
  assert.ok((await lines()).every((line) => line.ja.length === 0));
  assert.equal(existsSync(path.join(folder, "long.ja.srt")), false);

  // Another file opened while the translation runs: nothing lands anywhere.
  await page("document.querySelector('#audio-transcript-ja').click(); return true;");
  await waitFor("the second translation under way", async () => (await jaButton()).label === "訳すのを中止", 30_000);
  await open(talk);
  await waitFor("talk's transcript", async () => (await lines())[0]?.en === "Good morning, everyone.", 20_000);
  await waitFor("the dropped answer", async () => (await jaButton()).label !== "訳すのを中止", 30_000);
  assert.equal(existsSync(path.join(folder, "long.ja.srt")), false);
  const talkLines = await lines();
  assert.ok(talkLines.every((line) => !line.ja.some((ja) => ja.text.includes("long talk"))), JSON.stringify(talkLines));
});
