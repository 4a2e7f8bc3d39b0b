// The offer on the start screen to try the bundled English sample. Its texts
// have no English form and show as written in both languages.
import { translateText } from "../i18n/index.js";
import { inDesktopShell } from "../shell/core.js";
import { resolveResource } from "../shell/path.js";
import { requireElement } from "./dom.js";
import { errorText } from "./error-text.js";
import { openMediaPath } from "./show-media.js";
import { setStatus } from "./status-line.js";

const SAMPLE_RESOURCE = "sample/Sample_English_Conversation.mp3";
const EXTENDED_LENGTH_PREFIX = "\\\\?\\";

let banner = null;
// Closed until the page loads again; nothing is stored.
let dismissed = false;

export function initSampleOffer() {
  banner = requireElement("#resume-banner");
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

async function openSample() {
  try {
    let path = await resolveResource(SAMPLE_RESOURCE);
    if (path.startsWith(EXTENDED_LENGTH_PREFIX)) path = path.slice(EXTENDED_LENGTH_PREFIX.length);
    await openMediaPath(path);
  } catch (error) {
    setStatus(errorText(error, "サンプル音声を開けませんでした"), 5000);
  }
}

export function rebuildSampleOffer() {
  banner.replaceChildren();
  if (!inDesktopShell() || dismissed) {
    banner.hidden = true;
    return;
  }
  const info = element("div", "resume-banner-info");
  info.append(
    element("span", "resume-banner-label", "お試し用"),
    element("span", "resume-banner-name", "英語のサンプル音声（文字起こし済み・約40秒）"),
  );
  const tryButton = element("button", "resume-button", "サンプルで試す");
  tryButton.type = "button";
  tryButton.addEventListener("click", openSample);
  const close = element("button", "resume-banner-close", "✕");
  close.type = "button";
  close.setAttribute("aria-label", translateText("閉じる"));
  close.title = translateText("閉じる（次に起動するまで表示しません）");
  close.addEventListener("click", () => {
    dismissed = true;
    rebuildSampleOffer();
  });
  banner.append(info, tryButton, close);
  banner.hidden = false;
}
