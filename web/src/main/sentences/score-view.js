// The shadowing score as the card shows it.
import { translateText } from "../../i18n/index.js";

function comment(score) {
  if (score >= 90) return "すばらしい！ほぼ完璧です";
  if (score >= 70) return "よくできています";
  if (score >= 40) return "あと少し。赤い単語を意識してみましょう";
  return "まずはゆっくり聞いてから試してみましょう";
}

// The pace text of a take of `spoken` seconds beside a model of `model` seconds.
export function paceText(spoken, model) {
  const ratio = spoken / model;
  if (ratio > 1.3) return "（お手本より遅め）";
  if (ratio < 0.75) return "（お手本より速め）";
  return "（ちょうどよい速さ）";
}

function span(className, text) {
  const made = document.createElement("span");
  made.className = className;
  made.textContent = text;
  return made;
}

function detail(text) {
  const made = document.createElement("p");
  made.className = "shadow-detail";
  made.textContent = text;
  return made;
}

export function renderScore(area, result, spoken, modelLength) {
  const head = document.createElement("div");
  head.className = "shadow-score-head";
  head.append(
    span("shadow-score", String(result.score)),
    span("shadow-score-unit", translateText("点")),
    span("shadow-score-comment", translateText(comment(result.score))),
  );
  const words = document.createElement("p");
  words.className = "shadow-words";
  words.lang = "en";
  result.words.forEach((word, index) => {
    if (index > 0) words.append(" ");
    words.append(span(word.ok ? "shadow-ok" : "shadow-miss", word.text));
  });
  const parts = [head, words, detail(translateText("AIが聞き取った文: {0}", result.recognized || "—"))];
  if (result.extra.length > 0) parts.push(detail(translateText("お手本にない語: {0}", result.extra.join(", "))));
  if (modelLength > 0) {
    parts.push(
      detail(
        translateText(
          "話した長さ {0}秒 / お手本 {1}秒 {2}",
          spoken.toFixed(1),
          modelLength.toFixed(1),
          translateText(paceText(spoken, modelLength)),
        ),
      ),
    );
  }
  area.replaceChildren(...parts);
}
