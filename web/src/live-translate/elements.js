// The page's elements, looked up once.
function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`missing element #${id}`);
  return element;
}

export const ui = {
  pin: byId("lt-pin"),
  minimize: byId("lt-minimize"),
  maximize: byId("lt-maximize"),
  close: byId("lt-close"),
  toggle: byId("lt-toggle"),
  statusDot: byId("lt-status-dot"),
  statusText: byId("lt-status-text"),
  source: byId("lt-source"),
  fontDown: byId("lt-font-down"),
  fontUp: byId("lt-font-up"),
  subtitle: byId("lt-subtitle"),
  exportButton: byId("lt-export"),
  copy: byId("lt-copy"),
  clear: byId("lt-clear"),
  settingsButton: byId("lt-settings-button"),
  settings: byId("lt-settings"),
  form: byId("lt-form"),
  easy: byId("lt-easy"),
  glossary: byId("lt-glossary"),
  copyKey: byId("lt-copy-key"),
  openExtension: byId("lt-open-extension"),
  bridgeStatus: byId("lt-bridge-status"),
  settingsNote: byId("lt-settings-note"),
  log: byId("lt-log"),
  empty: byId("lt-empty"),
  newMessages: byId("lt-new-messages"),
  engine: byId("lt-engine"),
  pickFolder: byId("lt-pick-folder"),
  menu: byId("lt-menu"),
  modeRadios: () => [...document.querySelectorAll('input[name="lt-mode"]')],
};
