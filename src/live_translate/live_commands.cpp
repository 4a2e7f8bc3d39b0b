/*
 * Registers the live translation commands and runs them against the shared LiveTranslateState. A
 * start claims the session slot with a fresh stop flag under session_stop_lock, prepares the
 * engine installation and brings up the engine servers. It then hands the session to the runtime's
 * blocking pool, and any failure before that empties the slot again. Stop only sets the flag held
 * in the slot, and info reports whether the slot is filled. Start options are checked once by
 * read_start_options, the registered reader for that argument kind, and read again by
 * start_options when the command runs.
 */
#include "live_translate/live_commands.h"

#include <future>

#include "core/command_table.h"
#include "core/task_runtime.h"
#include "core/utf8_text.h"
#include "live_translate/engine_servers.h"
#include "live_translate/messages.h"
#include "shell/shell.h"

namespace ardevo::live {
namespace {

using nlohmann::json;

inline constexpr Message START_FAILED{"ライブ翻訳を開始できませんでした", "Couldn't start live translation"};

// Names a value's JSON type for "invalid type" messages; every kind the switch does not list, the
// three number kinds among them, falls to the number text, so 3 gives "number `3`" and "x" gives
// `string "x"`.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "number `" + value.dump() + "`";
  }
}

// Returns the options with their defaults filled in, mode "audio" and translate null; unknown keys
// are ignored. {"mode": "captions"} gives {"mode": "captions", "translate": null}, and {"mode":
// "live"} fails with the unknown-variant message.
std::expected<json, std::string> read_start_options(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type: " + describe(value) + ", expected struct StartOptions");
  json out = {{"mode", "audio"}, {"translate", nullptr}};
  if (auto mode = value.find("mode"); mode != value.end()) {
    if (!mode->is_string()) return std::unexpected("invalid type: " + describe(*mode) + ", expected a string");
    if (!parse_live_mode(mode->get<std::string>())) {
      return std::unexpected("unknown variant `" + mode->get<std::string>() +
                             "`, expected one of `audio`, `captions`, `auto`");
    }
    out["mode"] = *mode;
  }
  // An absent translate key and an explicit null are treated alike and leave translate null.
  if (auto translate = value.find("translate"); translate != value.end() && !translate->is_null()) {
    auto options = read_translate_options(*translate);
    if (!options) return std::unexpected(std::move(options.error()));
    out["translate"] = translate_options_json(*options);
  }
  return out;
}

struct StartOptions {
  LiveMode mode = LiveMode::audio;
  TranslateOptions translate;
};

// The command table has read the value with read_start_options already.
StartOptions start_options(const CommandArgs& args) {
  // Starts from the defaults; a value that is not an object, or a translate entry that fails to
  // read, keeps them rather than failing the command.
  StartOptions options;
  const json& value = args.json("options");
  if (!value.is_object()) return options;
  // A missing mode reads as "audio", and a name parse_live_mode rejects also falls back to audio.
  options.mode = parse_live_mode(value.value("mode", "audio")).value_or(LiveMode::audio);
  if (const json& translate = value.value("translate", json()); !translate.is_null()) {
    if (auto read = read_translate_options(translate)) options.translate = std::move(*read);
  }
  return options;
}

// Compares the slot with this call's own flag under the lock, so a slot that no longer holds that
// flag is left as it is.
void empty_slot_of(LiveTranslateState& state, const SharedFlag& flag) {
  std::scoped_lock guard(state.session_stop_lock);
  if (state.session_stop == flag) state.session_stop.reset();
}

CommandResult live_translate_start(const CommandArgs& args, CommandContext& context, const SessionPieces& pieces) {
  StartOptions options = start_options(args);
  LiveTranslateState& state = context.states.live_translate;
  // The check and the fill are one locked step: two starts at the same
  // moment cannot both go on to start a session.
  const SharedFlag stop = std::make_shared<std::atomic<bool>>(false);
  {
    std::scoped_lock guard(state.session_stop_lock);
    // A session that is running or still starting turns this start into a no-op that returns null,
    // not an error.
    if (state.session_stop) return json(nullptr);
    state.session_stop = stop;
  }
  const TranslateOptions translate = sanitize_translate_options(std::move(options.translate));
  auto engine = ensure_engine_prepared(args.optional_text("root"));
  // Failing to prepare releases the slot claimed above, so a later start is not refused.
  if (!engine) {
    empty_slot_of(state, stop);
    return std::unexpected(std::move(engine.error()));
  }
  emit_live_status(context.shell, "starting", text(STATUS_PREPARING));

  const EngineInstallation& installation = engine->installation;
  std::future<std::expected<void, std::string>> speech;
  // Speech is started on another thread so its start wait overlaps the translation server's; the
  // lambda's references stay valid because the future is read below, and a std::async future's
  // destructor also waits.
  if (options.mode != LiveMode::captions && !installation.speech.executable.empty()) {
    speech = std::async(std::launch::async, [&state, &installation, &pieces] {
      return ensure_engine_running(state, installation, EngineKind::speech, pieces.engine_start_limit);
    });
  }
  auto translation = ensure_engine_running(state, installation, EngineKind::translation, pieces.engine_start_limit);
  std::expected<void, std::string> speech_result;
  if (speech.valid()) {
    speech_result = speech.get();
  } else if (options.mode != LiveMode::captions) {
    speech_result = std::unexpected(text(SPEECH_ENGINE_MISSING));
  }
  if (!translation || !speech_result) {
    const std::string message = !translation ? translation.error() : speech_result.error();
    empty_slot_of(state, stop);
    emit_live_status(context.shell, "error", message);
    return std::unexpected(message);
  }
  // A stop that arrived while the servers were starting ends the start here, with status "stopped"
  // and no session.
  if (stop->load()) {
    empty_slot_of(state, stop);
    emit_live_status(context.shell, "stopped", text(STATUS_STOPPED));
    return json(nullptr);
  }
  if (!context.runtime) throw std::logic_error("live_translate_start needs the run time");
  LiveSessionArgs session{context.shell, *context.runtime, state, stop, translate, options.mode, pieces};
  // The session owns its flag from here on; run_live_session empties the slot when it ends.
  context.runtime->spawn_blocking([session = std::move(session)]() mutable { run_live_session(std::move(session)); });
  return json(nullptr);
}

CommandResult live_translate_stop(const CommandArgs&, CommandContext& context) {
  LiveTranslateState& state = context.states.live_translate;
  std::scoped_lock guard(state.session_stop_lock);
  // Only asks the running session to stop; the session tears itself down and empties the slot.
  // With an empty slot this does nothing.
  if (state.session_stop) state.session_stop->store(true);
  return json(nullptr);
}

CommandResult live_translate_info(const CommandArgs& args, CommandContext& context) {
  LiveTranslateState& state = context.states.live_translate;
  bool running = false;
  {
    std::scoped_lock guard(state.session_stop_lock);
    // Also true while a start is still preparing or starting the engines, since the slot is filled
    // before that.
    running = static_cast<bool>(state.session_stop);
  }
  nlohmann::ordered_json info;
  auto engine = ensure_engine_prepared(args.optional_text("root"));
  // On failure the root is null and the message carries the error; on success the message is
  // empty.
  info["root"] = engine ? nlohmann::ordered_json(to_valid_utf8(engine->folder.string())) : nlohmann::ordered_json(nullptr);
  info["running"] = running;
  info["message"] = engine ? std::string() : engine.error();
  return info;
}

CommandResult live_translate_bridge_info(const CommandArgs&, CommandContext&) {
  return bridge_info_json(load_or_create_bridge_token(), locate_extension_dir(extension_dir_candidates()));
}

CommandResult live_translate_open_extension_dir(const CommandArgs&, CommandContext& context) {
  auto folder = locate_extension_dir(extension_dir_candidates());
  if (!folder) return std::unexpected(text(EXTENSION_DIR_NOT_FOUND));
  if (auto opened = context.shell.open_with_system(*folder); !opened) return std::unexpected(opened.error());
  return json(nullptr);
}

}  // namespace

void register_live_commands(CommandRegistry& registry, SessionPieces pieces) {
  // Registered before the start command, so options that fail this reader are rejected before
  // start_options ever sees them.
  registry.set_kind_reader(ArgKind::start_options, read_start_options);
  registry.add(
      "live_translate_start",
      [pieces = std::move(pieces)](const CommandArgs& args, CommandContext& context) {
        return live_translate_start(args, context, pieces);
      },
      START_FAILED);
  registry.add("live_translate_stop", live_translate_stop);
  registry.add("live_translate_info", live_translate_info);
  registry.add("live_translate_bridge_info", live_translate_bridge_info);
  registry.add("live_translate_open_extension_dir", live_translate_open_extension_dir);
}

}  // namespace ardevo::live
