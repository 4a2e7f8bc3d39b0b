// The shadowing card: the learner records a sentence while it plays
// (shadowing) or right after it (repeat); the take is recognised by the back
// end and scored against the sentence.
import { translateText } from "../../i18n/index.js";
import { inDesktopShell, invoke } from "../../shell/core.js";
import { errorText } from "../error-text.js";
import { isMediaReady } from "../refresh-controls.js";
import { markStudyAction } from "../study/counting.js";
import { playback } from "../player/playback-state.js";
import { storedTranscriptLanguage } from "../transcript/index.js";
import { microphoneAvailable, openMicrophone } from "./microphone.js";
import { sentencePlayingTime } from "./sentence-rules.js";
import { repeatSentence } from "./sentence-study.js";
import { isOpenCard, openStudyCard } from "./study-card.js";
import { sentenceStudy } from "./study-state.js";
import { MIN_SPEECH_SECONDS, prepareTake, recognizeAndScore, wavBytes } from "./take-scoring.js";
import { renderScore } from "./score-view.js";
import { currentSentences, transcriptSection } from "./transcript-link.js";

export const SHADOW_MODE_KEY = "videoplayer.shadowMode.v1";

function storedMode() {
  try {
    return localStorage.getItem(SHADOW_MODE_KEY) === "repeat" ? "repeat" : "shadow";
  } catch {
    return "shadow";
  }
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function button(className, text) {
  const made = element("button", className, text);
  made.type = "button";
  return made;
}

export function openShadowingCard(row, anchor) {
  const sentence = currentSentences()[row];
  if (!sentence) return;
  const video = document.querySelector("#video");
  // Everything this card started, released by its clean-up.
  const take = { recording: null, timers: [], audio: null, url: null, scoring: false };
  const clearTimers = () => {
    for (const timer of take.timers) clearTimeout(timer);
    take.timers = [];
  };
  const { card, body } = openStudyCard({
    title: translateText("シャドーイング採点"),
    anchor,
    list: transcriptSection(),
    cleanUp: () => {
      clearTimers();
      take.recording?.cancel();
      take.recording = null;
      take.audio?.pause();
      if (take.url) URL.revokeObjectURL(take.url);
      if (sentenceStudy.modelPlayOnce === row) sentenceStudy.modelPlayOnce = -1;
    },
  });
  const stillOpen = () => isOpenCard(card);

  const text = element("p", "shadow-sentence", sentence.text);
  text.lang = "en";
  const modes = element("div", "shadow-modes");
  const modeButtons = [
    ["shadow", "同時に話す（シャドーイング）"],
    ["repeat", "聞いてから話す（リピート）"],
  ].map(([mode, label]) => {
    const made = button("shadow-mode", translateText(label));
    made.dataset.mode = mode;
    return made;
  });
  modes.append(...modeButtons);
  const hint = element("p", "shadow-hint", translateText("ヘッドホンを使うと、お手本の音を拾わずに正しく採点できます"));
  const actions = element("div", "shadow-actions");
  const record = button("shadow-record is-primary", translateText("● 録音して採点"));
  const listen = button("shadow-listen", translateText("お手本を聞く"));
  const hear = button("shadow-hear", translateText("自分の声を聞く"));
  hear.hidden = true;
  actions.append(record, listen, hear);
  const status = element("p", "shadow-status");
  status.setAttribute("aria-live", "polite");
  const result = element("div", "shadow-result");
  body.append(text, modes, hint, actions, status, result);

  let mode = storedMode();
  const showMode = () => {
    for (const made of modeButtons) {
      const active = made.dataset.mode === mode;
      made.classList.toggle("is-active", active);
      made.setAttribute("aria-pressed", String(active));
    }
  };
  showMode();
  const idle = () => take.recording === null;
  for (const made of modeButtons) {
    made.addEventListener("click", () => {
      if (!idle()) return;
      mode = made.dataset.mode;
      try {
        localStorage.setItem(SHADOW_MODE_KEY, mode);
      } catch {
        // Storage refused: the mode lasts for the card.
      }
      showMode();
    });
  }

  const playModel = () => {
    repeatSentence(row);
    sentenceStudy.modelPlayOnce = row;
  };
  listen.addEventListener("click", () => {
    if (idle()) playModel();
  });
  hear.addEventListener("click", () => {
    if (!take.url) return;
    video.pause();
    take.audio?.pause();
    take.audio = new Audio(take.url);
    take.audio.play().catch(() => {});
  });

  const setStatusText = (value) => {
    status.textContent = value;
  };

  async function stopAndScore() {
    const recording = take.recording;
    if (!recording) return;
    take.recording = null;
    clearTimers();
    record.textContent = translateText("● もう一度録音");
    record.disabled = true;
    video.pause();
    const { buffers, rate } = recording.finish();
    const prepared = prepareTake(buffers, rate);
    if (!stillOpen()) return;
    // The take replaces the one before and can be heard back.
    const showTake = () => {
      if (take.url) URL.revokeObjectURL(take.url);
      take.url = URL.createObjectURL(new Blob([wavBytes(prepared.samples)], { type: "audio/wav" }));
      hear.hidden = false;
    };
    if (prepared.span < MIN_SPEECH_SECONDS) {
      showTake();
      record.disabled = false;
      setStatusText(translateText("声が聞き取れませんでした。マイクの音量や接続を確かめてください"));
      return;
    }
    setStatusText(translateText("採点しています…（初回はAIモデルの読み込みに少し時間がかかります）"));
    take.scoring = true;
    const sentences = currentSentences();
    const modelLength = sentencePlayingTime(sentences, row, playback.rate) * (playback.rate || 1);
    try {
      const scoring = recognizeAndScore(prepared, sentence.text, storedTranscriptLanguage() ?? "en", (args) =>
        invoke("recognize_speech_clip", args),
      );
      showTake();
      const scored = await scoring;
      if (stillOpen()) {
        markStudyAction();
        renderScore(result, scored.result, prepared.span, modelLength);
        setStatusText("");
      }
    } catch (error) {
      if (stillOpen()) setStatusText(errorText(error, translateText("採点できませんでした")));
    } finally {
      take.scoring = false;
      record.disabled = false;
    }
  }

  async function startRecording() {
    if (!inDesktopShell()) {
      setStatusText(translateText("採点はアプリ版でのみ使えます"));
      return;
    }
    if (!microphoneAvailable()) {
      setStatusText(translateText("この環境ではマイクを使えません"));
      return;
    }
    if (!isMediaReady()) return;
    record.disabled = true;
    let recording;
    try {
      recording = await openMicrophone();
    } catch (error) {
      record.disabled = false;
      setStatusText(translateText("マイクを使えません: {0}", errorText(error, String(error?.name ?? ""))));
      return;
    }
    if (!stillOpen()) {
      recording.cancel();
      return;
    }
    take.recording = recording;
    result.replaceChildren();
    record.disabled = false;
    record.textContent = translateText("■ 止めて採点");
    const seconds = sentencePlayingTime(currentSentences(), row, playback.rate);
    playModel();
    if (mode === "shadow") {
      recording.keep();
      setStatusText(translateText("お手本に合わせて、同時に話してください…"));
      take.timers.push(setTimeout(stopAndScore, (seconds + 1.5) * 1000));
      return;
    }
    setStatusText(translateText("お手本を聞いてください…"));
    take.timers.push(
      setTimeout(() => {
        if (take.recording !== recording) return;
        recording.keep();
        setStatusText(translateText("どうぞ、まねして言ってください…（話し終えたら「止めて採点」）"));
        take.timers.push(setTimeout(stopAndScore, Math.max(3, seconds * 1.6 + 1.5) * 1000));
      }, (seconds + 0.15) * 1000),
    );
  }

  record.addEventListener("click", () => {
    if (take.scoring) return;
    if (take.recording) stopAndScore();
    else startRecording();
  });
}
