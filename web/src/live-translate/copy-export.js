// Copying lines and exporting the log as a TXT or SRT file.
import { translateText } from "../i18n/index.js";
import { invoke } from "../shell/core.js";
import { save } from "../shell/dialog.js";
import { errorText } from "../main/error-text.js";
import { ui } from "./elements.js";
import {
  copyAllText,
  exportFileName,
  exportableEntries,
  lineText,
  srtExport,
  txtExport,
  withCredit,
} from "./export-format.js";
import { bubbleIdAt } from "./log-view.js";
import { openMenu } from "./menu.js";
import { state } from "./page-state.js";
import { setStatusText } from "./session-controls.js";

export async function copyText(text) {
  if (String(text ?? "").trim() === "") return;
  try {
    await navigator.clipboard.writeText(withCredit(text));
    setStatusText(translateText("コピーしました"));
  } catch {
    setStatusText(translateText("コピーできませんでした"));
  }
}

function exportTime(ms) {
  return new Date(ms).toLocaleTimeString();
}

async function exportAs(extension) {
  const entries = exportableEntries(state.history.values());
  // Lines still waiting for their translation make no SRT cue; the file is
  // written all the same, empty when no line is finished.
  if (entries.length === 0) {
    setStatusText(translateText("書き出す訳がありません"));
    return;
  }
  let path;
  try {
    path = await save({
      defaultPath: exportFileName(new Date(), extension),
      filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
  } catch (error) {
    setStatusText(errorText(error, ""));
    return;
  }
  if (typeof path !== "string" || path === "") return;
  const withSource = state.settings.showSource;
  const contents = extension === "srt" ? srtExport(entries, withSource) : txtExport(entries, withSource, exportTime);
  try {
    await invoke("write_sidecar_text", { path, contents });
    setStatusText(translateText("書き出しました"));
  } catch (error) {
    setStatusText(errorText(error, ""));
  }
}

function selectedText() {
  return (window.getSelection()?.toString() ?? "").trim();
}

function bubbleMenu(event) {
  const id = bubbleIdAt(event.target);
  const entry = id === null ? undefined : state.history.get(id);
  if (!entry) return;
  event.preventDefault();
  const items = [];
  const selection = selectedText();
  if (selection !== "") items.push({ label: translateText("選択範囲をコピー"), run: () => copyText(selection) });
  items.push({ label: translateText("コピー"), run: () => copyText(entry.ja) });
  if (entry.en !== "") {
    items.push({ label: translateText("原文と一緒にコピー"), run: () => copyText(lineText(entry, true)) });
  }
  openMenu(items, event.clientX, event.clientY);
}

export function wireCopyExport() {
  ui.copy.addEventListener("click", () => copyText(copyAllText(state.history.values(), state.settings.showSource)));
  ui.exportButton.addEventListener("click", () => {
    const box = ui.exportButton.getBoundingClientRect();
    openMenu(
      [
        { label: translateText("テキスト（TXT）で書き出す"), run: () => exportAs("txt") },
        { label: translateText("字幕（SRT）で書き出す"), run: () => exportAs("srt") },
      ],
      box.left,
      box.bottom + 4,
    );
  });
  ui.log.addEventListener("contextmenu", bubbleMenu);
}
