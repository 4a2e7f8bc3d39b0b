// The tools after each line of the list (dictation, repeat, edit,
// shadowing), each shown only when a page part provides it. The tools are
// built once per rendering and cloned for each row.
import { translateText } from "../../i18n/index.js";
import { askPageHooks } from "../page-hooks.js";

const SVG = "http://www.w3.org/2000/svg";

const ICONS = {
  keyboard: ["M3 6h18v12H3z", "M6 9h1M9 9h1M12 9h1M15 9h1M18 9h0M6 12h1M9 12h1M12 12h1M15 12h1M7 15h10"],
  repeat: ["M17 2l4 4-4 4", "M3 11V9a3 3 0 0 1 3-3h15", "M7 22l-4-4 4-4", "M21 13v2a3 3 0 0 1-3 3H3"],
  repeatOff: ["M17 2l4 4-4 4", "M3 11V9a3 3 0 0 1 3-3h15", "M7 22l-4-4 4-4", "M21 13v2a3 3 0 0 1-3 3H3", "M4 4l16 16"],
  pencil: ["M4 20h4L19 9l-4-4L4 16z", "M13 7l4 4"],
  microphone: ["M9 4a3 3 0 0 1 6 0v7a3 3 0 0 1-6 0z", "M5 11a7 7 0 0 0 14 0M12 18v3"],
};

function icon(name, extraClass = "") {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", `icon ${extraClass}`.trim());
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  for (const d of ICONS[name]) {
    const path = document.createElementNS(SVG, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

function tool(title, extraClass, rowTool, icons) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = `audio-transcript-tool ${extraClass}`.trim();
  if (rowTool) button.dataset.rowTool = rowTool;
  button.title = title;
  button.setAttribute("aria-label", title);
  button.append(...icons);
  return button;
}

// The tools the page parts provide, as a template to clone per row; null
// when there are none.
export function rowToolsTemplate() {
  const t = translateText;
  const tools = [];
  if (askPageHooks("transcript-row-tool-available", "dictation")) {
    const dictation = tool(t("書き取り（聞き取れた英文を書いて答え合わせ）"), "audio-transcript-dictation", "dictation", [icon("keyboard")]);
    dictation.setAttribute("aria-expanded", "false");
    tools.push(dictation);
  }
  if (askPageHooks("transcript-row-tool-available", "repeat")) {
    tools.push(tool(t("この文をリピート"), "audio-transcript-repeat", "", [icon("repeat", "icon-repeat"), icon("repeatOff", "icon-repeat-off")]));
  }
  if (askPageHooks("transcript-row-tool-available", "edit")) {
    tools.push(tool(t("英文を編集（AIの聞き間違いを直す）"), "", "edit", [icon("pencil")]));
  }
  if (askPageHooks("transcript-row-tool-available", "shadow")) {
    tools.push(tool(t("シャドーイング採点（AIで発話を採点）"), "", "shadow", [icon("microphone")]));
  }
  if (tools.length === 0) return null;
  const holder = document.createElement("span");
  holder.className = "audio-transcript-tools";
  holder.append(...tools);
  return holder;
}

// The tool's name: "repeat" for the repeat tool, else its data-row-tool.
export function toolName(button) {
  return button.classList.contains("audio-transcript-repeat") ? "repeat" : button.dataset.rowTool ?? "";
}

// Marks the repeat tool of a row on or off.
export function markRepeat(button, on) {
  const title = translateText(on ? "リピート中（クリックで解除）" : "この文をリピート");
  button.classList.toggle("is-on", on);
  button.setAttribute("aria-pressed", on ? "true" : "false");
  button.title = title;
  button.setAttribute("aria-label", title);
}
