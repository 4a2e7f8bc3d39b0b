/*
 * Implements the page commands that translate one word, translate a batch of texts, cancel a
 * batch, and warm up the translation engine. Each translating command first makes sure the engine
 * is prepared and running, then makes a chat client. When a request fails, it checks or starts the
 * engine again and retries that request once. The batch command passes its last translated pairs
 * as context to each following text and emits a progress event after every text. It publishes its
 * cancel flag in the live-translate state, where the cancel command takes it and sets it. Settings
 * given at registration are bound into each command by a small wrapper.
 */
#include "live_translate/translate_commands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/command_table.h"
#include "core/messages.h"
#include "core/shared_states.h"
#include "core/utf8_text.h"
#include "live_translate/engine_servers.h"
#include "live_translate/live_translate.h"
#include "live_translate/translate_messages.h"
#include "shell/shell.h"

namespace ardevo {
namespace {

using nlohmann::json;
namespace msg = translate_messages;

// The limit counts UTF-8 characters as count_characters measures them, not bytes.
constexpr std::size_t MAX_WORD_CHARACTERS = 200;

// An absent or null "options" value gives default options without sanitising.
TranslateOptions sanitized_options(const CommandArgs& args) {
  const json& value = args.json("options");
  if (value.is_null()) return {};
  // The command table has read the value with read_translate_options already.
  auto options = read_translate_options(value);
  // If reading fails here, the command uses default options instead of failing.
  return sanitize_translate_options(options ? std::move(*options) : TranslateOptions{});
}

// Counts characters by stepping over one decoded UTF-8 sequence at a time, so "éa" (three bytes)
// counts 2. The loop ends only because each decoded length is at least one.
std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(decode_utf8_char(text).length);
    ++count;
  }
  return count;
}

// Registers this call's cancel flag in the state for the life of the call,
// cancelling an older call's; a newer call's flag is left in place.
class TextsCancelRegistration {
 public:
  // Under the lock, this sets any flag already registered, so an earlier batch stops before its
  // next text, and then installs this call's new flag.
  explicit TextsCancelRegistration(LiveTranslateState& state)
      : state_(state), flag_(std::make_shared<std::atomic<bool>>(false)) {
    std::scoped_lock lock(state_.translate_cancel_lock);
    if (state_.translate_cancel) state_.translate_cancel->store(true);
    state_.translate_cancel = flag_;
  }
  // The slot is cleared only while it still holds this call's flag, so a newer batch's
  // registration survives. After a cancel command the slot is already empty.
  ~TextsCancelRegistration() {
    std::scoped_lock lock(state_.translate_cancel_lock);
    if (state_.translate_cancel == flag_) state_.translate_cancel.reset();
  }
  TextsCancelRegistration(const TextsCancelRegistration&) = delete;
  TextsCancelRegistration& operator=(const TextsCancelRegistration&) = delete;

  // Becomes true once a newer batch or translate_texts_cancel has set the flag.
  bool cancelled() const { return flag_->load(); }

 private:
  LiveTranslateState& state_;
  SharedFlag flag_;
};

// TranslateTextsProgress: done, then total, then the texts that failed so far
// (their answers are "", which a page cannot tell from an empty translation).
void emit_translate_texts_progress(Shell& shell, std::uint64_t done, std::uint64_t total,
                                   std::uint64_t failed) {
  // ordered_json keeps the key order done, total, failed in the event payload.
  shell.emit(TRANSLATE_TEXTS_PROGRESS_EVENT,
             nlohmann::ordered_json{{"done", done}, {"total", total}, {"failed", failed}});
}

CommandResult translate_word(const CommandArgs& args, CommandContext& context,
                             const TranslateSettings& settings) {
  const TranslateOptions options = sanitized_options(args);
  const std::string word =
      escape_plamo_tags(trim_unicode_whitespace(args.text("text")));
  // The tag escape runs before the count, so each "<|plamo:" in the word adds one character toward
  // the 200 limit.
  if (word.empty() || count_characters(word) > MAX_WORD_CHARACTERS) {
    return std::unexpected(msg::text(msg::WORD_MISSING));
  }
  auto engine = ensure_engine_prepared(args.optional_text("root"));
  if (!engine) return std::unexpected(std::move(engine.error()));
  LiveTranslateState& state = context.states.live_translate;
  // The engine is started, or confirmed running, before the first request.
  if (auto running = ensure_engine_running(state, engine->installation, EngineKind::translation, settings.engine_start_limit);
      !running) {
    return std::unexpected(std::move(running.error()));
  }
  auto client = ChatClient::make(settings.request_limit);
  if (!client) return std::unexpected(std::move(client.error()));
  // A single word is sent with no context pairs and false for the easy-pass argument.
  auto translated = translate_one_text(*client, word, {}, options, false);
  if (!translated) {
    // After a failed request the engine is checked again and the request retried once. A second
    // failure is the command's answer.
    if (auto running = ensure_engine_running(state, engine->installation, EngineKind::translation, settings.engine_start_limit);
        !running) {
      return std::unexpected(std::move(running.error()));
    }
    translated = translate_one_text(*client, word, {}, options, false);
    if (!translated) return std::unexpected(std::move(translated.error()));
  }
  return json(std::move(translated->output));
}

CommandResult translate_texts(const CommandArgs& args, CommandContext& context,
                              const TranslateSettings& settings) {
  const TranslateOptions options = sanitized_options(args);
  const std::vector<std::string>& texts = args.text_list("texts");
  auto engine = ensure_engine_prepared(args.optional_text("root"));
  if (!engine) return std::unexpected(std::move(engine.error()));

  LiveTranslateState& state = context.states.live_translate;
  // The flag is registered before the engine is started, so a cancel sent during start-up is seen
  // before the first text.
  const TextsCancelRegistration registration(state);
  if (auto running = ensure_engine_running(state, engine->installation, EngineKind::translation, settings.engine_start_limit);
      !running) {
    return std::unexpected(std::move(running.error()));
  }
  auto client = ChatClient::make(settings.request_limit);
  if (!client) return std::unexpected(std::move(client.error()));

  const std::uint64_t total = texts.size();
  std::uint64_t failed = 0;
  std::uint64_t requested = 0;
  std::string last_failure;
  // The first event reports 0 of total before any request is made.
  emit_translate_texts_progress(context.shell, 0, total, failed);
  std::vector<ContextPair> pairs;
  json outputs = json::array();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (registration.cancelled()) return std::unexpected(msg::text(msg::TRANSLATION_CANCELLED));
    const std::string& text = texts[i];
    // Only texts that are non-empty after normalising and trimming count as requested. Blank texts
    // are still passed to translate_one_text but are not counted here.
    if (!trim_unicode_whitespace(normalize_translation_text(text)).empty()) ++requested;
    // Each text gets the pairs kept so far as context and true for the easy-pass argument.
    auto translated = translate_one_text(*client, text, pairs, options, true);
    if (!translated) {
      if (auto running =
              ensure_engine_running(state, engine->installation, EngineKind::translation, settings.engine_start_limit);
          !running) {
        return std::unexpected(std::move(running.error()));
      }
      // The retry follows the same engine check as translate_word, but a second failure here does
      // not end the batch.
      translated = translate_one_text(*client, text, pairs, options, true);
    }
    if (translated) {
      // Only a successful answer adds to the context, using the original text and
      // translated->first.
      remember_translation_pair(pairs, text, translated->first);
      outputs.push_back(std::move(translated->output));
    } else {
      std::fprintf(stderr, "[translate-texts] %s\n", translated.error().c_str());
      ++failed;
      last_failure = std::move(translated.error());
      outputs.push_back("");
    }
    // Reports i + 1 done, so the last event has done equal to total.
    emit_translate_texts_progress(context.shell, i + 1, total, failed);
  }
  // Empty strings for every text would read as a finished translation.
  if (failed > 0 && failed == requested) return std::unexpected(msg::text(msg::ALL_TEXTS_FAILED, last_failure));
  return outputs;
}

// Moves the flag out of the state under the lock and sets it after releasing the lock. The running
// batch sees it before its next text. With no batch registered it does nothing, and it always
// answers null.
CommandResult translate_texts_cancel(const CommandArgs&, CommandContext& context) {
  LiveTranslateState& state = context.states.live_translate;
  SharedFlag flag;
  {
    std::scoped_lock lock(state.translate_cancel_lock);
    flag = std::move(state.translate_cancel);
  }
  if (flag) flag->store(true);
  return json(nullptr);
}

// Only prepares and starts the engine, and answers null on success.
CommandResult translate_engine_warmup(const CommandArgs& args, CommandContext& context,
                                      const TranslateSettings& settings) {
  auto engine = ensure_engine_prepared(args.optional_text("root"));
  if (!engine) return std::unexpected(std::move(engine.error()));
  if (auto running = ensure_engine_running(context.states.live_translate, engine->installation,
                                           EngineKind::translation, settings.engine_start_limit);
      !running) {
    return std::unexpected(std::move(running.error()));
  }
  return json(nullptr);
}

}  // namespace

// Each pair keeps the normalised source. Erasing from the front drops the oldest pair, so a fourth
// pair pushes out the first.
void remember_translation_pair(std::vector<ContextPair>& context, std::string_view source,
                               const std::string& translation) {
  if (translation.empty()) return;
  context.emplace_back(normalize_translation_text(source), translation);
  while (context.size() > MAX_CONTEXT_PAIRS) context.erase(context.begin());
}

void register_translate_commands(CommandRegistry& registry, TranslateSettings settings) {
  // The translate_options argument kind is read and written back through translate_options_json,
  // so sanitized_options later reads the canonical object form.
  registry.set_kind_reader(ArgKind::translate_options,
                           [](const json& value) -> std::expected<json, std::string> {
                             auto options = read_translate_options(value);
                             if (!options) return std::unexpected(std::move(options.error()));
                             return translate_options_json(*options);
                           });
  // Each of these commands runs with the settings given here.
  const auto with_settings = [settings](CommandResult (*command)(const CommandArgs&, CommandContext&,
                                                                  const TranslateSettings&)) {
    return [settings, command](const CommandArgs& args, CommandContext& context) {
      return command(args, context, settings);
    };
  };
  registry.add("translate_word", with_settings(translate_word), msg::WORD_TASK_FAILED);
  registry.add("translate_texts", with_settings(translate_texts), msg::TEXTS_TASK_FAILED);
  // The cancel command needs no settings and declares no task-failure message.
  registry.add("translate_texts_cancel", translate_texts_cancel);
  registry.add("translate_engine_warmup", with_settings(translate_engine_warmup), msg::WARMUP_TASK_FAILED);
}

}  // namespace ardevo
