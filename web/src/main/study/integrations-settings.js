// The webhook addresses of the settings dialog: stored on every keystroke,
// filled when the dialog opens, and tried with a test post.
import { translateText } from "../../i18n/index.js";
import { invoke } from "../../shell/core.js";
import { requireElement } from "../dom.js";
import { errorText } from "../error-text.js";

export const INTEGRATIONS_KEY = "videoplayer.integrations.v1";
export const SERVICE_NAMES = { discord: "Discord", slack: "Slack" };

const fields = {};
let status = null;

export function readIntegrations() {
  const defaults = { discordUrl: "", slackUrl: "" };
  try {
    const stored = JSON.parse(localStorage.getItem(INTEGRATIONS_KEY) ?? "null");
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return defaults;
    const text = (value, fallback) => (typeof value === "string" ? value : fallback);
    return { discordUrl: text(stored.discordUrl, ""), slackUrl: text(stored.slackUrl, "") };
  } catch {
    return defaults;
  }
}

function storeFields() {
  const settings = { discordUrl: fields.discord.value.trim(), slackUrl: fields.slack.value.trim() };
  try {
    localStorage.setItem(INTEGRATIONS_KEY, JSON.stringify(settings));
  } catch {
    // Kept in the fields for this session only.
  }
}

// kind: "success", "error" or "" for plain.
export function showIntegrationStatus(text, kind = "") {
  status.textContent = text;
  status.classList.toggle("is-success", kind === "success");
  status.classList.toggle("is-error", kind === "error");
}

export function fillIntegrationFields() {
  const settings = readIntegrations();
  fields.discord.value = settings.discordUrl;
  fields.slack.value = settings.slackUrl;
  showIntegrationStatus("");
}

export function scrollToIntegrations() {
  requireElement("#integrations-fieldset").scrollIntoView({ block: "nearest" });
  return true;
}

async function testPost(kind, button) {
  button.disabled = true;
  showIntegrationStatus(translateText("確認しています…"));
  try {
    await invoke("post_study_webhook", { kind, url: fields[kind].value.trim(), text: translateText("Ardevo からのテスト投稿です") });
    showIntegrationStatus(translateText("{0}にテスト投稿しました", SERVICE_NAMES[kind]), "success");
  } catch (error) {
    showIntegrationStatus(errorText(error, translateText("接続できませんでした")), "error");
  } finally {
    button.disabled = false;
  }
}

export function initIntegrationSettings() {
  fields.discord = requireElement("#integration-discord-url");
  fields.slack = requireElement("#integration-slack-url");
  status = requireElement("#integration-status");
  for (const field of Object.values(fields)) field.addEventListener("input", storeFields);
  for (const kind of ["discord", "slack"]) {
    const button = requireElement(`#integration-${kind}-test`);
    button.addEventListener("click", () => testPost(kind, button));
  }
}
