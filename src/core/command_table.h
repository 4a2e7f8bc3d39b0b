// The command table: every page call enters the back end here. It matches the
// command name byte for byte, decodes the arguments the command declares,
// runs synchronous commands on the calling (main) thread and asynchronous
// ones as tasks, and answers the call once.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_call.h"

namespace ardevo {

class Shell;
struct SharedStates;
class TaskRuntime;

enum class RunMode { sync, async };

enum class ArgKind {
  text,
  optional_text,
  boolean,
  optional_boolean,
  number,
  u32,
  u64,
  text_list,
  byte_list,
  number_list,
  json_value,
  translate_options,
  start_options,
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

struct CommandSpec {
  std::string_view name;
  RunMode run;
  std::span<const ArgSpec> args;  // in decoding order; empty = reads no key
};

// The 68 commands of the application with their run mode and arguments.
std::span<const CommandSpec> command_specs();
const CommandSpec* find_command_spec(std::string_view name);

// One decoded argument. Optional kinds that are absent or null hold monostate.
using ArgValue = std::variant<std::monostate, std::string, bool, double, std::uint32_t,
                              std::uint64_t, std::vector<std::string>, std::vector<std::uint8_t>,
                              std::vector<float>, nlohmann::json>;

// The decoded arguments of one call. Accessors take the key as declared in the
// command's spec; asking for an undeclared key or the wrong kind is a
// programming error and throws std::logic_error.
class CommandArgs {
 public:
  CommandArgs(const CommandSpec& spec, std::vector<ArgValue> values, CallHeaders headers,
              std::optional<RawBody> raw_body, bool body_is_raw);

  const std::string& text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  double number(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  const std::vector<std::string>& text_list(std::string_view key) const;
  const std::vector<std::uint8_t>& byte_list(std::string_view key) const;
  const std::vector<float>& number_list(std::string_view key) const;
  // json_value, translate_options and start_options kinds; null when absent.
  const nlohmann::json& json(std::string_view key) const;

  // Raw-body commands: the body bytes, and whether the body was raw at all.
  bool body_is_raw() const { return body_is_raw_; }
  const std::vector<std::uint8_t>& raw_body() const;
  std::optional<std::string> header(std::string_view name) const;  // name in any case

 private:
  const ArgValue& value(std::string_view key, std::initializer_list<ArgKind> expected) const;
  const CommandSpec* spec_;
  std::vector<ArgValue> values_;
  CallHeaders headers_;
  std::optional<RawBody> raw_;
  bool body_is_raw_ = false;
};

struct RawAnswer {
  std::vector<std::uint8_t> bytes;
};

// A command's success: a JSON value, or raw bytes (read_waveform_bytes only).
using CommandOutput = std::variant<nlohmann::json, RawAnswer>;
using CommandResult = std::expected<CommandOutput, std::string>;

// What a command receives besides its arguments.
struct CommandContext {
  Shell& shell;
  SharedStates& states;
  CallOrigin origin;
};

using CommandHandler = std::function<CommandResult(const CommandArgs&, CommandContext&)>;

// Reads a value of a structured kind (translate_options, start_options);
// answers the normalised value or the reader's complaint.
using KindReader = std::function<std::expected<nlohmann::json, std::string>(const nlohmann::json&)>;

// The handlers registered by the subsystems. A name without a handler is not
// in the table and answers "Command <name> not found".
class CommandRegistry {
 public:
  // The name must be one of command_specs(); registering twice replaces.
  void add(std::string_view name, CommandHandler handler);
  // For tests: a stand-in command under a name and spec of its own.
  void add_custom(const CommandSpec& spec, CommandHandler handler);
  void set_kind_reader(ArgKind kind, KindReader reader);

  struct Entry {
    const CommandSpec* spec;
    CommandHandler handler;
  };
  const Entry* find(std::string_view name) const;
  const KindReader* kind_reader(ArgKind kind) const;

 private:
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<CommandSpec>> custom_specs_;
  std::vector<std::pair<ArgKind, KindReader>> readers_;
};

// Decodes the arguments of a call for `spec`. Fails with the full argument
// error text ("invalid args `<key>` for command `<name>`: <reason>").
std::expected<CommandArgs, std::string> decode_args(const CommandSpec& spec, CallBody body,
                                                    CallHeaders headers,
                                                    const CommandRegistry& registry);

// Routes one call. Answers false, without answering the call, when the name is
// not in the table; the shell then answers "Command <name> not found".
bool dispatch_command(const CommandRegistry& registry, TaskRuntime& runtime, Shell& shell,
                      SharedStates& states, PageCall&& call);

std::string command_not_found_text(std::string_view name);
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view reason);

}  // namespace ardevo
