// The engine setup dialog's elements, built once per page and appended to
// its body. Texts from outside (the folder path, the back end's labels and
// messages) go in as text only.
function element(document, tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(document, className, text, onClick) {
  const node = element(document, "button", className, text);
  node.type = "button";
  node.addEventListener("click", onClick);
  return node;
}

export function create_setup_dialog({ onImport, onDownload, onChoose, onCancel, t, document = globalThis.document }) {
  const overlay = element(document, "div", "es-overlay");
  overlay.hidden = true;
  const dialog = element(document, "div", "es-dialog");
  dialog.tabIndex = -1;
  dialog.setAttribute("role", "dialog");
  dialog.setAttribute("aria-modal", "true");
  dialog.setAttribute("aria-labelledby", "es-title");
  const title = element(document, "h2", "es-title", t("翻訳エンジンの準備"));
  title.id = "es-title";
  const text = element(
    document,
    "p",
    "es-text",
    t("日本語に訳すには、翻訳エンジン（PLaMo 翻訳モデルと英語の音声認識）をこのアプリに取り込む必要があります。最初の1回だけです。取り込んだあとは、インターネットなしで、このPCの中で訳します。"),
  );
  const source = element(document, "p", "es-text es-source");
  const status = element(document, "p", "es-status");
  status.setAttribute("aria-live", "polite");
  const track = element(document, "div", "es-track");
  track.hidden = true;
  track.setAttribute("aria-hidden", "true");
  const fill = element(document, "div", "es-fill");
  track.append(fill);
  const license = element(
    document,
    "p",
    "es-license",
    t("翻訳モデルは PLaMo Community License、音声認識モデルは NVIDIA Open Model License のもとで使います。"),
  );
  const actions = element(document, "div", "es-actions");
  const importButton = button(document, "es-button is-primary", t("取り込む"), onImport);
  const downloadButton = button(document, "es-button", t("ダウンロードする"), onDownload);
  const chooseButton = button(document, "es-button es-choose", t("フォルダを選ぶ…"), onChoose);
  chooseButton.hidden = true;
  const cancelButton = button(document, "es-button", t("キャンセル"), onCancel);
  actions.append(importButton, downloadButton, chooseButton, cancelButton);
  dialog.append(title, text, source, status, track, license, actions);
  overlay.append(dialog);
  document.body.append(overlay);

  // The dialog is modal: while it is shown the focus stays inside it, so
  // nothing behind it takes typing, and afterwards it goes back to where it
  // was. Tab and Shift+Tab go round its enabled buttons. Escape still does
  // what it did there: it is handed to that element.
  let focusBefore = null;
  const shown = () => !overlay.hidden;
  const buttons = [importButton, downloadButton, chooseButton, cancelButton];
  document.addEventListener("focusin", (event) => {
    if (shown() && !overlay.contains(event.target)) dialog.focus();
  });
  // WebKitGTK may send Shift+Tab as the key "Unidentified" with the code "Tab".
  const isTab = (event) => (event.key === "Tab" || event.code === "Tab") && !event.ctrlKey && !event.altKey && !event.metaKey;
  function focusNextButton(backwards) {
    const enabled = buttons.filter((node) => !node.hidden && !node.disabled);
    if (enabled.length === 0) return;
    const at = enabled.indexOf(document.activeElement);
    const next = at === -1 ? (backwards ? enabled.length - 1 : 0) : at + (backwards ? -1 : 1);
    enabled[(next + enabled.length) % enabled.length].focus();
  }
  overlay.addEventListener("keydown", (event) => {
    if (isTab(event)) {
      event.preventDefault();
      focusNextButton(event.shiftKey);
      return;
    }
    if (event.key !== "Escape" || !focusBefore?.isConnected) return;
    event.stopPropagation();
    const { key, code, ctrlKey, shiftKey, altKey, metaKey, repeat } = event;
    const handedOn = new KeyboardEvent("keydown", {
      key, code, ctrlKey, shiftKey, altKey, metaKey, repeat, bubbles: true, cancelable: true, composed: true,
    });
    if (!focusBefore.dispatchEvent(handedOn)) event.preventDefault();
  });

  return {
    fill(content) {
      importButton.hidden = !content.importShown;
      importButton.classList.toggle("is-primary", content.importShown);
      source.textContent = content.source;
      source.hidden = content.source === "";
      downloadButton.textContent = content.downloadLabel;
      downloadButton.hidden = !content.downloadShown;
      downloadButton.classList.toggle("is-primary", content.downloadPrimary);
      chooseButton.hidden = !content.chooseShown;
      chooseButton.classList.toggle("is-primary", content.choosePrimary);
      status.textContent = content.status;
    },
    setInstalling(on, cancelLabel) {
      // A focused button that turns disabled would drop the focus to the
      // body, where keys reach the page behind: the dialog keeps it instead.
      if (on && [importButton, downloadButton, chooseButton].includes(document.activeElement)) {
        dialog.focus({ preventScroll: true });
      }
      importButton.disabled = on;
      downloadButton.disabled = on;
      chooseButton.disabled = on;
      cancelButton.textContent = cancelLabel;
    },
    showTrack() {
      track.hidden = false;
    },
    hideTrack() {
      track.hidden = true;
    },
    setFill(width) {
      fill.style.width = width;
    },
    setStatus(textOfStatus) {
      status.textContent = textOfStatus;
    },
    show() {
      if (shown()) return;
      const active = document.activeElement;
      focusBefore = active && active !== document.body ? active : null;
      overlay.hidden = false;
      dialog.focus({ preventScroll: true });
    },
    // However the dialog closes, the focus goes back to where it was before
    // it opened, if that element is still shown.
    hide() {
      if (!shown()) return;
      overlay.hidden = true;
      const back = focusBefore;
      focusBefore = null;
      if (back?.isConnected && back.getClientRects().length > 0) back.focus({ preventScroll: true });
    },
  };
}
