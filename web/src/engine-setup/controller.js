// The page side of the engine setup: the page's engine-ready flag with its
// listeners, the status checks, and the setup dialog's flow (one dialog per
// page, one pending answer at a time). The back end, events, the shell test,
// the shell's folder dialog, the text lookup and the dialog's view are handed
// in, so the flow runs the same in the page and in tests.
import { dialog_content, error_message_text, progress_view } from "./setup-rules.js";

export const ENGINE_PROGRESS_EVENT = "live-engine://progress";
// While the dialog shows an installation started in another window, the
// status is asked again at this interval to learn when it has ended.
export const FOREIGN_INSTALL_POLL_MS = 1000;

export function create_engine_setup({ invoke, listen, inShell, pickFolder, t, createView, timers = globalThis }) {
  let ready = false;
  const readyListeners = [];
  let installing = false;
  let pending = null;
  let installRoot = null;
  let view = null;
  let pollTimer = null;
  let pollGeneration = 0;
  let choosing = false;

  function mark_ready() {
    if (ready) return;
    ready = true;
    for (const listener of readyListeners) {
      try {
        listener();
      } catch (error) {
        console.error(error);
      }
    }
  }

  function set_installing(on) {
    installing = on;
    view?.setInstalling(on, on ? t("中止") : t("キャンセル"));
  }

  function stop_polling() {
    pollGeneration += 1;
    if (pollTimer !== null) timers.clearTimeout(pollTimer);
    pollTimer = null;
  }

  function schedule_poll() {
    const generation = ++pollGeneration;
    pollTimer = timers.setTimeout(() => poll_foreign_install(generation), FOREIGN_INSTALL_POLL_MS);
  }

  function close_dialog(result) {
    stop_polling();
    view?.hide();
    const resolve = pending;
    pending = null;
    resolve?.(result);
  }

  function fill(status) {
    const content = dialog_content(status, t);
    view.fill(content);
    view.hideTrack();
    set_installing(content.installing);
    stop_polling();
    if (content.installing) schedule_poll();
  }

  // An installation from another window: when it has ended, the dialog
  // closes after a success and returns to idle otherwise.
  async function poll_foreign_install(generation) {
    pollTimer = null;
    let status;
    try {
      status = await invoke("live_engine_status", { root: installRoot });
    } catch {
      status = null;
    }
    if (generation !== pollGeneration || pending === null) return;
    if (status?.installed === true) {
      set_installing(false);
      mark_ready();
      close_dialog(true);
    } else if (status && status.running !== true) {
      fill(status);
    } else {
      schedule_poll();
    }
  }

  async function check_engine_installed(root) {
    if (ready || !inShell()) return true;
    try {
      const status = await invoke("live_engine_status", { root: root ?? null });
      if (status?.installed === true) mark_ready();
    } catch {
      // The next check asks again.
    }
    return ready;
  }

  async function ensure_engine_ready(root, onError = () => {}) {
    if (ready || !inShell()) return true;
    let status;
    try {
      status = await invoke("live_engine_status", { root: root ?? null });
    } catch (error) {
      onError(error_message_text(error, t("翻訳エンジンの状態を確認できませんでした")));
      return false;
    }
    if (status?.installed === true) {
      mark_ready();
      return true;
    }
    if (pending !== null) {
      const earlier = pending;
      pending = null;
      earlier(false);
    }
    installRoot = root ?? null;
    view ??= createView({
      onImport: () => start_engine_install("import"),
      onDownload: () => start_engine_install("download"),
      onChoose: () => choose_engine_folder(),
      onCancel: cancel_pressed,
    });
    const answer = new Promise((resolve) => {
      pending = resolve;
    });
    fill(status);
    view.show();
    return answer;
  }

  async function start_engine_install(source) {
    if (installing || view === null) return;
    stop_polling();
    set_installing(true);
    view.showTrack();
    view.setFill("0.0%");
    view.setStatus(t("準備しています…"));
    let stop = null;
    try {
      try {
        stop = await listen(ENGINE_PROGRESS_EVENT, ({ payload }) => {
          const shown = progress_view(payload);
          view.setFill(shown.fill);
          view.setStatus(shown.status);
        });
      } catch {
        // Without the event the installation still runs; only the bar stays.
      }
      await invoke("live_engine_install", { source, root: installRoot });
      view.setFill("100%");
      mark_ready();
      set_installing(false);
      close_dialog(true);
    } catch (error) {
      set_installing(false);
      view.setStatus(error_message_text(error, t("翻訳エンジンを準備できませんでした")));
    } finally {
      stop?.();
    }
  }

  // The folder the user picks in the shell's folder dialog is imported from
  // at once, as this dialog's root; the installation checks what it holds
  // and a refusal stays in the status. A dialog that fails counts as
  // cancelled.
  async function choose_engine_folder() {
    if (installing || view === null || choosing) return;
    choosing = true;
    let folder = null;
    try {
      folder = await pickFolder(t("「Quenlit」のフォルダを選んでください"));
    } catch {
      folder = null;
    } finally {
      choosing = false;
    }
    if (typeof folder !== "string" || folder === "" || pending === null || installing) return;
    installRoot = folder;
    await start_engine_install("import");
  }

  function cancel_pressed() {
    if (installing) {
      invoke("live_engine_install_cancel", {}).catch(() => {});
      view.setStatus(t("中止しています…"));
      return;
    }
    close_dialog(false);
  }

  return {
    ensure_engine_ready,
    check_engine_installed,
    start_engine_install,
    on_engine_ready: (listener) => {
      readyListeners.push(listener);
    },
    engine_is_ready: () => ready,
  };
}
