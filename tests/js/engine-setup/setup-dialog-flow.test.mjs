import assert from "node:assert/strict";
import { test } from "node:test";
import { fillPlaceholders } from "../../../web/src/i18n/i18n.js";
import { create_engine_setup, ENGINE_PROGRESS_EVENT } from "../../../web/src/engine-setup/controller.js";
import {
  dialog_content,
  download_size_text,
  error_message_text,
  progress_view,
} from "../../../web/src/engine-setup/setup-rules.js";

const t = (key, ...args) => fillPlaceholders(key, args);
const settle = () => new Promise((resolve) => setImmediate(resolve));

test("the dialog's texts follow the status: with a sibling folder Import leads, else Download", () => {
  const configured = { installed: false, quenlitFolder: null, downloadBytes: 1306421306, running: false, downloadAvailable: true, importBytes: 0 };
  assert.deepEqual(dialog_content(configured, t), {
    importShown: false,
    source: "",
    downloadShown: true,
    downloadLabel: "ダウンロードする（約1.2 GB）",
    downloadPrimary: true,
    chooseShown: false,
    choosePrimary: false,
    status: "インターネットから約1.2 GBをダウンロードします。",
    installing: false,
  });
  assert.deepEqual(dialog_content({ ...configured, quenlitFolder: "/home/u/Quenlit", importBytes: 640e6, running: true }, t), {
    importShown: true,
    source: "「Quenlit」のフォルダが見つかりました。ここからコピーして取り込みます（ダウンロードなし）:\n/home/u/Quenlit",
    downloadShown: true,
    downloadLabel: "ダウンロードする（約1.2 GB）",
    downloadPrimary: false,
    chooseShown: false,
    choosePrimary: false,
    status: "「取り込む」を押してください。ディスクを約0.6 GB使います。",
    installing: true,
  });
  assert.equal(dialog_content({ quenlitFolder: "", downloadBytes: 1 }, t).importShown, false);
});

test("without a download source the dialog says so and offers the folder choice instead", () => {
  const noSource = { installed: false, quenlitFolder: null, downloadBytes: 1272996160, running: false, downloadAvailable: false, importBytes: 0 };
  const none = dialog_content(noSource, t);
  assert.deepEqual(
    [none.importShown, none.downloadShown, none.chooseShown, none.choosePrimary],
    [false, false, true, true],
  );
  assert.match(none.status, /ダウンロードする機能がありません/);
  assert.doesNotMatch(none.status, /GB|MB/, "no size is promised for a download that cannot run");
  const found = dialog_content({ ...noSource, quenlitFolder: "/media/Quenlit", importBytes: 1_404_000_000 }, t);
  assert.deepEqual(
    [found.importShown, found.downloadShown, found.chooseShown, found.choosePrimary],
    [true, false, true, false],
  );
  assert.equal(found.status, "「取り込む」を押してください。ディスクを約1.3 GB使います。", "the folder's own size");
});

test("sizes are gigabytes of 1024³ bytes with one decimal, small ones too", () => {
  const GIB = 1024 ** 3;
  const cases = [
    [1306421306, "1.2 GB"],
    [GIB, "1.0 GB"],
    [1e9, "0.9 GB"],
    [1_404_000_000, "1.3 GB"],
    [12.5 * GIB, "12.5 GB"],
    [640e6, "0.6 GB"],
    [8_600_000, "0.0 GB"],
    [1, "0.0 GB"],
    [0, "0.0 GB"],
    [-5, "0.0 GB"],
    [Number.NaN, "0.0 GB"],
  ];
  for (const [bytes, text] of cases) assert.equal(download_size_text(bytes), text, String(bytes));
});

test("progress events draw the bar over the finished steps and show whole percents", () => {
  const cases = [
    [{ step: 2, steps: 4, label: "L", done: 0, total: 0 }, "25.0%", "2/4 L… 0%"],
    [{ step: 1, steps: 1, label: "L", done: 29, total: 100 }, "29.0%", "1/1 L… 29%"],
    [{ step: 1, steps: 4, label: "L", done: 30, total: 100 }, "7.5%", "1/4 L… 30%"],
    [{ step: 3, steps: 5, label: "L", done: 999, total: 1000 }, "60.0%", "3/5 L… 99%"],
    [{ step: 4, steps: 4, label: "L", done: 150, total: 100 }, "100.0%", "4/4 L… 100%"],
    [{ step: 5, steps: 5, label: "<b>x</b>", done: 699872960, total: 699872960 }, "100.0%", "5/5 <b>x</b>… 100%"],
  ];
  for (const [event, fill, status] of cases) {
    assert.deepEqual(progress_view(event), { fill, status }, JSON.stringify(event));
  }
});

test("error texts: a message, else a non-blank string, else the fallback", () => {
  assert.equal(error_message_text(new Error("boom"), "fb"), "boom");
  assert.equal(error_message_text(new Error(""), "fb"), "fb");
  assert.equal(error_message_text("中止しました", "fb"), "中止しました");
  assert.equal(error_message_text("  ", "fb"), "fb");
  assert.equal(error_message_text(null, "fb"), "fb");
  assert.equal(error_message_text({ message: "m" }, "fb"), "m");
});

// A back end whose answers the test gives, a recording view and manual timers.
function harness({ inShell = true } = {}) {
  const calls = [];
  const waiting = [];
  const handlers = new Map();
  const answers = new Map();
  const view = {
    built: 0,
    shown: false,
    content: null,
    installing: false,
    cancelLabel: "",
    track: false,
    fill: "",
    status: "",
  };
  const timers = {
    queue: [],
    setTimeout(fn) {
      this.queue.push(fn);
      return this.queue.length;
    },
    clearTimeout(id) {
      this.queue[id - 1] = null;
    },
    async runAll() {
      const due = this.queue.splice(0);
      for (const fn of due) fn?.();
      await settle();
    },
  };
  let actions = null;
  const setup = create_engine_setup({
    inShell: () => inShell,
    t,
    timers,
    pickFolder: (title) => {
      calls.push(["pickFolder", title]);
      const answer = answers.get("pickFolder");
      if (answer instanceof Error) return Promise.reject(answer);
      return Promise.resolve(answer ?? null);
    },
    invoke: (command, args) => {
      calls.push([command, args]);
      const answer = answers.get(command);
      if (answer === "wait") return new Promise((resolve, reject) => waiting.push({ command, resolve, reject }));
      if (answer instanceof Error) return Promise.reject(answer.message);
      return Promise.resolve(typeof answer === "function" ? answer() : answer ?? null);
    },
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    createView: (given) => {
      view.built += 1;
      actions = given;
      return {
        fill: (content) => {
          view.content = content;
          view.status = content.status;
        },
        setInstalling: (on, label) => {
          view.installing = on;
          view.cancelLabel = label;
        },
        showTrack: () => (view.track = true),
        hideTrack: () => (view.track = false),
        setFill: (width) => (view.fill = width),
        setStatus: (text) => (view.status = text),
        show: () => (view.shown = true),
        hide: () => (view.shown = false),
      };
    },
  });
  return {
    setup,
    calls,
    view,
    timers,
    answers,
    handlers,
    press: (name) => actions[name](),
    emit: (payload) => handlers.get(ENGINE_PROGRESS_EVENT)?.({ payload }),
    answerWaiting: (command, outcome) => {
      const at = waiting.findIndex((entry) => entry.command === command);
      const [entry] = waiting.splice(at, 1);
      if (outcome instanceof Error) entry.reject(outcome.message);
      else entry.resolve(outcome);
    },
  };
}

const NOT_INSTALLED = { installed: false, quenlitFolder: null, downloadBytes: 1306421306, running: false };

test("outside the desktop shell the engine counts as ready and nothing is called", async () => {
  const h = harness({ inShell: false });
  assert.equal(await h.setup.ensure_engine_ready(null), true);
  assert.equal(await h.setup.check_engine_installed(null), true);
  assert.deepEqual(h.calls, []);
  assert.equal(h.view.built, 0);
});

test("an installed engine marks the page ready once and calls the listeners in order", async () => {
  const h = harness();
  const heard = [];
  h.setup.on_engine_ready(() => heard.push("first"));
  h.setup.on_engine_ready(() => heard.push("second"));
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, installed: true });
  assert.equal(await h.setup.ensure_engine_ready("/r"), true);
  assert.equal(await h.setup.ensure_engine_ready("/r"), true);
  assert.equal(await h.setup.check_engine_installed("/r"), true);
  assert.deepEqual(heard, ["first", "second"]);
  assert.deepEqual(h.calls, [["live_engine_status", { root: "/r" }]]);
  assert.equal(h.setup.engine_is_ready(), true);
  assert.equal(h.view.built, 0);
});

test("a failed status call goes to the error callback, with the fallback for an empty failure", async () => {
  const h = harness();
  const errors = [];
  h.answers.set("live_engine_status", new Error("no state"));
  assert.equal(await h.setup.ensure_engine_ready(null, (text) => errors.push(text)), false);
  h.answers.set("live_engine_status", new Error(" "));
  assert.equal(await h.setup.ensure_engine_ready(null, (text) => errors.push(text)), false);
  assert.deepEqual(errors, ["no state", "翻訳エンジンの状態を確認できませんでした"]);
  assert.equal(await h.setup.check_engine_installed(null), false);
});

test("a download install shows progress, marks ready and answers true", async () => {
  const h = harness();
  h.answers.set("live_engine_status", NOT_INSTALLED);
  h.answers.set("live_engine_install", "wait");
  const answer = h.setup.ensure_engine_ready("/picked");
  await settle();
  assert.equal(h.view.shown, true);
  assert.equal(h.view.track, false);
  assert.equal(h.view.cancelLabel, "キャンセル");
  h.press("onDownload");
  await settle();
  assert.equal(h.view.installing, true);
  assert.equal(h.view.cancelLabel, "中止");
  assert.equal(h.view.track, true);
  assert.equal(h.view.status, "準備しています…");
  h.press("onImport");
  await settle();
  assert.equal(h.calls.filter(([command]) => command === "live_engine_install").length, 1, "a second press is ignored");
  h.emit({ step: 2, steps: 4, label: "翻訳モデル", done: 50, total: 100 });
  assert.deepEqual([h.view.fill, h.view.status], ["37.5%", "2/4 翻訳モデル… 50%"]);
  h.answerWaiting("live_engine_install", null);
  assert.equal(await answer, true);
  assert.equal(h.view.shown, false);
  assert.equal(h.view.fill, "100%");
  assert.equal(h.setup.engine_is_ready(), true);
  assert.equal(h.handlers.has(ENGINE_PROGRESS_EVENT), false, "the listener is stopped");
  assert.deepEqual(h.calls.find(([command]) => command === "live_engine_install"), [
    "live_engine_install",
    { source: "download", root: "/picked" },
  ]);
});

test("Stop during an installation asks the back end and keeps the dialog until the install call fails", async () => {
  const h = harness();
  h.answers.set("live_engine_status", NOT_INSTALLED);
  h.answers.set("live_engine_install", "wait");
  let result = "open";
  h.setup.ensure_engine_ready(null).then((value) => (result = value));
  await settle();
  h.press("onDownload");
  await settle();
  h.press("onCancel");
  await settle();
  assert.equal(h.view.status, "中止しています…");
  assert.equal(h.view.shown, true);
  assert.ok(h.calls.some(([command]) => command === "live_engine_install_cancel"));
  h.answerWaiting("live_engine_install", new Error("中止しました"));
  await settle();
  assert.equal(h.view.status, "中止しました");
  assert.equal(h.view.installing, false);
  assert.equal(h.view.cancelLabel, "キャンセル");
  assert.equal(h.view.shown, true);
  assert.equal(h.handlers.has(ENGINE_PROGRESS_EVENT), false);
  assert.equal(result, "open");
  h.press("onCancel");
  await settle();
  assert.equal(result, false);
  assert.equal(h.view.shown, false);
  assert.equal(h.setup.engine_is_ready(), false);
});

test("a failed installation shows the fallback text for an empty failure and can be tried again", async () => {
  const h = harness();
  h.answers.set("live_engine_status", NOT_INSTALLED);
  h.answers.set("live_engine_install", new Error(""));
  const answer = h.setup.ensure_engine_ready(null);
  await settle();
  h.press("onDownload");
  await settle();
  assert.equal(h.view.status, "翻訳エンジンを準備できませんでした");
  h.answers.set("live_engine_install", null);
  h.press("onDownload");
  assert.equal(await answer, true);
});

test("a second request while the dialog is open answers the first one false and refills the dialog", async () => {
  const h = harness();
  h.answers.set("live_engine_status", NOT_INSTALLED);
  const first = h.setup.ensure_engine_ready("/a");
  await settle();
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, quenlitFolder: "/b/Quenlit" });
  const second = h.setup.ensure_engine_ready("/b");
  assert.equal(await first, false);
  await settle();
  assert.equal(h.view.built, 1);
  assert.equal(h.view.content.importShown, true);
  h.answers.set("live_engine_install", null);
  h.press("onImport");
  assert.equal(await second, true);
  assert.deepEqual(h.calls.at(-1), ["live_engine_install", { source: "import", root: "/b" }]);
});

test("an installation running elsewhere shows the installing state and closes the dialog when it has ended", async () => {
  const h = harness();
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, running: true });
  const answer = h.setup.ensure_engine_ready(null);
  await settle();
  assert.equal(h.view.installing, true);
  assert.equal(h.view.cancelLabel, "中止");
  await h.timers.runAll();
  assert.equal(h.view.shown, true, "still running");
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, installed: true });
  await h.timers.runAll();
  assert.equal(await answer, true);
  assert.equal(h.setup.engine_is_ready(), true);
});

test("an installation elsewhere that failed returns the dialog to idle", async () => {
  const h = harness();
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, running: true });
  h.setup.ensure_engine_ready(null);
  await settle();
  h.answers.set("live_engine_status", NOT_INSTALLED);
  await h.timers.runAll();
  assert.equal(h.view.installing, false);
  assert.equal(h.view.cancelLabel, "キャンセル");
  assert.equal(h.view.shown, true);
  assert.equal(h.timers.queue.length, 0, "polling has stopped");
});

test("a folder chosen in the shell's dialog is imported from at once; a refusal stays in the status", async () => {
  const h = harness();
  const noSource = { ...NOT_INSTALLED, downloadAvailable: false, importBytes: 0 };
  h.answers.set("live_engine_status", noSource);
  const answer = h.setup.ensure_engine_ready(null);
  await settle();
  assert.equal(h.view.content.chooseShown, true);
  const afterOpening = h.calls.length;

  // A cancelled or failed dialog calls nothing.
  for (const cancelled of [null, "", new Error("no dialog")]) {
    h.answers.set("pickFolder", cancelled);
    h.press("onChoose");
    await settle();
  }
  assert.deepEqual(h.calls.slice(afterOpening), Array(3).fill(["pickFolder", "「Quenlit」のフォルダを選んでください"]));
  assert.equal(h.view.installing, false);

  h.answers.set("pickFolder", "/tmp/empty");
  h.answers.set("live_engine_install", new Error("Couldn't find the Quenlit folder"));
  h.press("onChoose");
  await settle();
  assert.deepEqual(h.calls.at(-1), ["live_engine_install", { source: "import", root: "/tmp/empty" }]);
  assert.equal(h.view.status, "Couldn't find the Quenlit folder");
  assert.equal(h.view.shown, true);
  assert.equal(h.view.installing, false);

  h.answers.set("pickFolder", "/opt/Quenlit");
  h.answers.set("live_engine_install", null);
  h.press("onChoose");
  assert.equal(await answer, true);
  assert.deepEqual(h.calls.at(-1), ["live_engine_install", { source: "import", root: "/opt/Quenlit" }]);
  assert.equal(h.setup.engine_is_ready(), true);
  assert.equal(h.calls.filter(([command]) => command === "live_engine_status").length, 1, "the status is not asked again");
});

test("a second press while the folder dialog is open opens no second dialog", async () => {
  const h = harness();
  h.answers.set("live_engine_status", { ...NOT_INSTALLED, downloadAvailable: false });
  h.setup.ensure_engine_ready(null);
  await settle();
  h.press("onChoose");
  h.press("onChoose");
  await settle();
  assert.equal(h.calls.filter(([command]) => command === "pickFolder").length, 1);
});

test("the main page's text table holds every setup text with the setup's English", async () => {
  const { ENGINE_SETUP_TEXT_PAIRS } = await import("../../../web/src/engine-setup/texts.js");
  const { mainPageTexts } = await import("../../../web/src/main/texts.js");
  for (const [ja, en] of ENGINE_SETUP_TEXT_PAIRS) {
    assert.equal(mainPageTexts[ja], en, ja);
  }
});
