// The two local engine servers: started on demand from an installation,
// probed until healthy, logged, and stopped.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_setup/engine_setup.h"

namespace ardevo {

struct LiveTranslateState;

enum class EngineKind { translation, speech };

inline constexpr int LLAMA_SERVER_PORT = 17960;
inline constexpr int SPEECH_SERVER_PORT = 17964;

// The longest wait for a started server to answer its probe.
inline constexpr std::chrono::milliseconds ENGINE_START_LIMIT{240'000};

struct PreparedEngine {
  std::filesystem::path folder;
  EngineInstallation installation;
};

std::expected<PreparedEngine, std::string> ensure_engine_prepared(
    const std::optional<std::string>& root);

// The server's program and arguments, argv[0] first.
std::vector<std::string> engine_command_line(const EngineInstallation& installation,
                                             EngineKind kind);

// Returns once the server of `kind` answers its probe, starting it when it
// does not and waiting at most `start_limit` for it; starts of one kind are
// serialised. Fails when a program of another user listens on the server's
// port or owns the server end of a probe's connection.
std::expected<void, std::string> ensure_engine_running(
    LiveTranslateState& state, const EngineInstallation& installation, EngineKind kind,
    std::chrono::milliseconds start_limit = ENGINE_START_LIMIT);

// GET with a 2 s limit; true for a status from 200 to 299. False without a
// byte sent when the server end of the connection is not `owner`'s.
bool probe_engine_health(const std::string& url, uid_t owner = ::geteuid());

// The folder of "translation.log" and "speech.log", created on every call.
std::optional<std::filesystem::path> live_translate_data_dir();

// Kills and reaps the server process of `kind` when the state holds one.
void stop_engine_process(LiveTranslateState& state, EngineKind kind);

// Sets the live session's stop flag and stops the speech server; the
// translation server too unless a translate_texts call is running.
void stop_live_translation(LiveTranslateState& state);

// At program exit: cancels a running translate_texts and stops both servers,
// so none outlives the program.
void stop_engines_at_exit(LiveTranslateState& state);

}  // namespace ardevo
