// The word pop-up: the Japanese meaning and, for English captions, the
// English dictionary entry of a clicked word, and saving the word.
import { ensure_engine_ready, load_live_translate_settings, parse_glossary_text } from "../engine-setup/index.js";
import { currentUiLanguage, translateText } from "../i18n/index.js";
import { errorText } from "../main/error-text.js";
import { invoke } from "../shell/core.js";
import { isWordSaved, lookupWord, popupPlace } from "./panel-rules.js";
import { markStudyAction, panel, readSavedWords, setMessage, storeSavedWord } from "./panel-state.js";

let popup = null;
let head = null;
let phonetic = null;
let langLine = null;
let japanese = null;
let definitions = null;
let note = null;
let saveButton = null;
let anchor = null;

function languageName(code) {
  try {
    return new Intl.DisplayNames([currentUiLanguage()], { type: "language" }).of(code) ?? code;
  } catch {
    return code;
  }
}

function place() {
  if (!anchor || popup.hidden) return;
  const token = anchor.getBoundingClientRect();
  const box = popup.getBoundingClientRect();
  const { left, top } = popupPlace(token, box, { width: window.innerWidth, height: window.innerHeight });
  popup.style.left = `${left}px`;
  popup.style.top = `${top}px`;
}

function showDefinitions(entry) {
  const items = (entry.definitions ?? []).map((definition) => {
    const item = document.createElement("li");
    if (definition.partOfSpeech) {
      const part = document.createElement("span");
      part.className = "ys-word-pos";
      part.textContent = definition.partOfSpeech;
      item.append(part, document.createTextNode(" "));
    }
    item.append(document.createTextNode(definition.definition ?? ""));
    if (definition.example) {
      const example = document.createElement("span");
      example.className = "ys-word-example";
      example.textContent = `“${definition.example}”`;
      item.append(document.createTextNode(" "), example);
    }
    return item;
  });
  definitions.replaceChildren(...items);
}

function refreshSaveButton() {
  const saved = !!panel.word && isWordSaved(readSavedWords(), panel.lang, panel.word.word);
  saveButton.disabled = !panel.word || saved;
  saveButton.textContent = translateText(saved ? "保存済み" : "単語を保存");
}

export function closeWordPopup() {
  panel.wordRequest += 1;
  panel.word = null;
  anchor = null;
  popup.hidden = true;
}

export function wordPopupOpen() {
  return !popup.hidden;
}

export async function openWordPopup(token, cue) {
  const word = lookupWord(token.textContent, panel.lang);
  if (!word) return;
  markStudyAction();
  const request = ++panel.wordRequest;
  const english = panel.lang === "en";
  panel.word = { word, meaning: "", definition: "", sentence: cue.text, time: cue.start };
  anchor = token;
  saveButton.disabled = true;
  saveButton.textContent = translateText("単語を保存");
  head.textContent = word;
  phonetic.textContent = "";
  langLine.hidden = english;
  langLine.textContent = english ? "" : translateText("{0} → 日本語", languageName(panel.lang));
  japanese.textContent = "";
  definitions.replaceChildren();
  note.textContent = translateText("調べています…");
  popup.hidden = false;
  place();

  const current = () => request === panel.wordRequest && !popup.hidden;
  const settings = load_live_translate_settings();
  const notes = [];
  const ready = await ensure_engine_ready(settings.root, setMessage);
  if (!current()) return;
  const options = { form: null, glossary: parse_glossary_text(settings.glossary), easy: false, sourceLang: panel.rawLang || "en" };
  const [meaning, entry] = await Promise.allSettled([
    ready ? invoke("translate_word", { text: word, options, root: settings.root ?? null }) : Promise.resolve(null),
    english ? invoke("lookup_english_word", { word }) : Promise.resolve(null),
  ]);
  if (!current()) return;

  if (meaning.status === "fulfilled" && typeof meaning.value === "string" && meaning.value.trim()) {
    japanese.textContent = meaning.value;
  }
  if (meaning.status === "rejected") notes.push(errorText(meaning.reason, translateText("日本語の意味を調べられませんでした")));
  if (!ready) notes.push(translateText("日本語の意味は、翻訳エンジンを準備すると表示されます。"));
  if (entry.status === "fulfilled" && entry.value) {
    head.textContent = entry.value.word ?? word;
    phonetic.textContent = entry.value.phonetic ?? "";
    showDefinitions(entry.value);
  } else if (entry.status === "rejected" && !japanese.textContent) {
    notes.push(errorText(entry.reason, translateText("英英辞書を調べられませんでした")));
  }
  note.textContent = notes.join(" ");
  panel.word.meaning = japanese.textContent;
  panel.word.definition = entry.status === "fulfilled" ? (entry.value?.definitions?.[0]?.definition ?? "") : "";
  refreshSaveButton();
  place();
}

function saveWord() {
  const word = panel.word;
  if (!word) return;
  try {
    storeSavedWord({
      word: word.word,
      meaning: word.meaning,
      definition: word.definition,
      lang: panel.lang,
      sentence: word.sentence,
      videoId: panel.videoId,
      videoTitle: panel.title,
      time: word.time,
      savedAt: new Date().toISOString(),
    });
  } catch {
    note.textContent = translateText("保存できませんでした");
    return;
  }
  saveButton.disabled = true;
  saveButton.textContent = translateText("保存しました");
}

export function initWordPopup() {
  popup = document.querySelector("#ys-word");
  head = document.querySelector("#ys-word-text");
  phonetic = document.querySelector("#ys-word-phonetic");
  langLine = document.querySelector("#ys-word-lang");
  japanese = document.querySelector("#ys-word-ja");
  definitions = document.querySelector("#ys-word-defs");
  note = document.querySelector("#ys-word-note");
  saveButton = document.querySelector("#ys-word-save");
  document.querySelector("#ys-word-close").addEventListener("click", closeWordPopup);
  saveButton.addEventListener("click", saveWord);
  document.addEventListener("pointerdown", (event) => {
    if (popup.hidden || !(event.target instanceof Element)) return;
    if (popup.contains(event.target) || event.target.closest(".ys-token")) return;
    closeWordPopup();
  });
}
