// Parts of the main page that its first screen never shows (tool panels and
// dialogs) wait in <template data-deferred="name"> elements: at start-up they
// are not in the document, so neither the page's translation nor a style or
// layout pass walks them. A part joins the document, in the page language and
// in its template's place, when first needed.
import { translatePage } from "../i18n/index.js";

// Builds the part `name` unless built already.
export function buildDeferredMarkup(name) {
  const template = document.querySelector(`template[data-deferred="${name}"]`);
  if (!template) return;
  const content = document.importNode(template.content, true);
  translatePage(content);
  template.replaceWith(content);
}
