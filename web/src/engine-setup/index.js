// The shared engine-setup script: the translation settings store, the
// glossary parser and options builder, and the engine setup dialog with the
// page's engine-ready flag. Each page that translates loads it and takes
// ENGINE_SETUP_TEXT_PAIRS into its text table.
import { inDesktopShell, invoke, listen } from "../shell/core.js";
import { open } from "../shell/dialog.js";
import { translateText } from "../i18n/index.js";
import { create_engine_setup } from "./controller.js";
import { create_setup_dialog } from "./dialog.js";

export {
  DEFAULT_LIVE_TRANSLATE_SETTINGS,
  LIVE_TRANSLATE_SETTINGS_KEY,
  load_live_translate_settings,
  save_live_translate_settings,
} from "./settings.js";
export { parse_glossary_text } from "./glossary.js";
export { translate_options_from_settings } from "./options.js";
export { TRANSLATION_CREDIT as translation_credit, error_message_text } from "./setup-rules.js";
export { ENGINE_SETUP_TEXT_PAIRS } from "./texts.js";

const setup = create_engine_setup({
  invoke,
  listen,
  inShell: inDesktopShell,
  pickFolder: (title) => open({ title, directory: true }),
  t: translateText,
  createView: (actions) => create_setup_dialog({ ...actions, t: translateText }),
});

export const {
  ensure_engine_ready,
  check_engine_installed,
  start_engine_install,
  on_engine_ready,
  engine_is_ready,
} = setup;
