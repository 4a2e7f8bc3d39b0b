// The TranslateOptions that a page sends with translate_texts and
// translate_word, built from the translation settings.
import { parse_glossary_text } from "./glossary.js";

export function translate_options_from_settings(settings) {
  const form = settings?.form;
  return {
    form: form === "polite" || form === "plain" ? form : null,
    glossary: parse_glossary_text(settings?.glossary),
    easy: settings?.easy === true,
  };
}
