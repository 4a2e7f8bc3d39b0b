/*
 * Runs page calls against the registered handlers and answers each through its responder.
 * dispatch_command looks up the name, decodes the arguments with decode_args, and runs the handler
 * inline for sync commands; async ones are decoded on a task worker and run on the blocking pool.
 * CommandArgs keeps the decoded values in the spec's argument order, and its typed getters find a
 * value by key after checking the declared kind. CommandRegistry holds one entry per spec pointer,
 * plus the readers that decoding uses for structured kinds.
 */
#include "core/command_table.h"

#include <algorithm>
#include <stdexcept>

#include "core/ascii.h"
#include "core/task_runtime.h"

namespace ardevo {
namespace {

// Raw bytes pass through untouched. JSON results are dumped compactly on one line.
Answer to_answer(CommandResult&& result) {
  if (!result) return Answer::error(std::move(result.error()));
  if (auto* raw = std::get_if<RawAnswer>(&*result)) return Answer::raw(std::move(raw->bytes));
  // Strings from the file system need not be valid UTF-8; replace rather than fail.
  return Answer::json(std::get<nlohmann::json>(*result).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Runs a handler and turns an escaped exception, a programming error, into a
// failure so the call is still answered exactly once.
CommandResult run_handler(const CommandHandler& handler, const CommandArgs& args,
                          CommandContext& context) {
  // Only exceptions derived from std::exception are turned into failures; anything else
  // propagates.
  try {
    return handler(args, context);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

CommandArgs::CommandArgs(const CommandSpec& spec, std::vector<ArgValue> values,
                         CallHeaders headers, std::optional<RawBody> raw_body, bool body_is_raw)
    : spec_(&spec),
      values_(std::move(values)),
      headers_(std::move(headers)),
      raw_(std::move(raw_body)),
      body_is_raw_(body_is_raw) {}

// Finds the key by a linear search over the spec. A getter whose kind differs from the declared
// one, or a key that is not declared, throws logic_error, which run_handler turns into an error
// answer. Index i matches values_ because decode_args pushes values in spec order.
const ArgValue& CommandArgs::value(std::string_view key,
                                   std::initializer_list<ArgKind> expected) const {
  for (std::size_t i = 0; i < spec_->args.size(); ++i) {
    const ArgSpec& arg = spec_->args[i];
    if (arg.key != key) continue;
    if (std::find(expected.begin(), expected.end(), arg.kind) == expected.end()) {
      throw std::logic_error("argument " + std::string(key) + " of " + std::string(spec_->name) +
                             " read as the wrong kind");
    }
    return values_.at(i);
  }
  throw std::logic_error("command " + std::string(spec_->name) + " declares no argument " +
                         std::string(key));
}

const std::string& CommandArgs::text(std::string_view key) const {
  return std::get<std::string>(value(key, {ArgKind::text}));
}

// monostate, meaning the key was missing or null, gives nullopt.
std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const auto& v = value(key, {ArgKind::optional_text});
  if (const auto* text = std::get_if<std::string>(&v)) return *text;
  return std::nullopt;
}

bool CommandArgs::boolean(std::string_view key) const {
  return std::get<bool>(value(key, {ArgKind::boolean}));
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const auto& v = value(key, {ArgKind::optional_boolean});
  if (const auto* flag = std::get_if<bool>(&v)) return *flag;
  return std::nullopt;
}

double CommandArgs::number(std::string_view key) const {
  return std::get<double>(value(key, {ArgKind::number}));
}

std::uint32_t CommandArgs::u32(std::string_view key) const {
  return std::get<std::uint32_t>(value(key, {ArgKind::u32}));
}

std::uint64_t CommandArgs::u64(std::string_view key) const {
  return std::get<std::uint64_t>(value(key, {ArgKind::u64}));
}

const std::vector<std::string>& CommandArgs::text_list(std::string_view key) const {
  return std::get<std::vector<std::string>>(value(key, {ArgKind::text_list}));
}

const std::vector<std::uint8_t>& CommandArgs::byte_list(std::string_view key) const {
  return std::get<std::vector<std::uint8_t>>(value(key, {ArgKind::byte_list}));
}

const std::vector<float>& CommandArgs::number_list(std::string_view key) const {
  return std::get<std::vector<float>>(value(key, {ArgKind::number_list}));
}

// Returns a shared static null when the stored value is not JSON, for example an omitted options
// object decoded to monostate.
const nlohmann::json& CommandArgs::json(std::string_view key) const {
  static const nlohmann::json null_value;
  const auto& v =
      value(key, {ArgKind::json_value, ArgKind::translate_options, ArgKind::start_options});
  if (const auto* found = std::get_if<nlohmann::json>(&v)) return *found;
  return null_value;
}

// Gives an empty vector when the call had a JSON body.
const std::vector<std::uint8_t>& CommandArgs::raw_body() const {
  static const std::vector<std::uint8_t> empty;
  return raw_ ? raw_->bytes : empty;
}

// The name is folded with lower_ascii first, so "Content-Type" finds an entry stored as
// "content-type".
std::optional<std::string> CommandArgs::header(std::string_view name) const {
  auto found = headers_.find(lower_ascii(name));
  if (found == headers_.end()) return std::nullopt;
  return found->second;
}

// Accepts only names in the command table. Adding a name again replaces its handler, so there is
// one entry per spec.
void CommandRegistry::add(std::string_view name, CommandHandler handler) {
  const CommandSpec* spec = find_command_spec(name);
  if (!spec) throw std::logic_error("not a command of the table: " + std::string(name));
  for (auto& entry : entries_) {
    if (entry.spec == spec) {
      entry.handler = std::move(handler);
      return;
    }
  }
  entries_.push_back({spec, std::move(handler)});
}

// The spec is copied to the heap so the entry's pointer survives growth of custom_specs_. Repeated
// names are not checked, and find returns the earliest entry with a given name.
void CommandRegistry::add_custom(const CommandSpec& spec, CommandHandler handler) {
  custom_specs_.push_back(std::make_unique<CommandSpec>(spec));
  entries_.push_back({custom_specs_.back().get(), std::move(handler)});
}

// Replaces an existing reader or appends a new one, so each kind has at most one reader.
void CommandRegistry::set_kind_reader(ArgKind kind, KindReader reader) {
  for (auto& [existing, current] : readers_) {
    if (existing == kind) {
      current = std::move(reader);
      return;
    }
  }
  readers_.emplace_back(kind, std::move(reader));
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.spec->name == name) return &entry;
  }
  return nullptr;
}

const KindReader* CommandRegistry::kind_reader(ArgKind kind) const {
  for (const auto& [existing, reader] : readers_) {
    if (existing == kind) return &reader;
  }
  return nullptr;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Returns false without answering when the name has no handler, and the call is left unmoved for
// the caller. Otherwise it returns true and the responder is answered once, with either a decoding
// error or the handler's result.
bool dispatch_command(const CommandRegistry& registry, TaskRuntime& runtime, Shell& shell,
                      SharedStates& states, PageCall&& call) {
  const CommandRegistry::Entry* entry = registry.find(call.command);
  if (!entry) return false;

  if (entry->spec->run == RunMode::sync) {
    auto args = decode_args(*entry->spec, std::move(call.body), std::move(call.headers), registry);
    if (!args) {
      call.responder.answer(Answer::error(std::move(args.error())));
      return true;
    }
    // The context is built only after decoding succeeds, so a handler never sees a call with
    // undecodable arguments.
    CommandContext context{shell, states, std::move(call.origin)};
    call.responder.answer(to_answer(run_handler(entry->handler, *args, context)));
    return true;
  }

  // Asynchronous: decode on a task worker, then run the body on the blocking
  // pool, where file, process and network work may wait as long as it needs.
  runtime.spawn([entry, &registry, &runtime, &shell, &states, call = std::move(call)]() mutable {
    // The task holds the registry, runtime, shell and states by reference, and entry as a pointer
    // into the registry's entries. All of them must outlive the task, and entries must not grow
    // while calls are pending.
    auto args = decode_args(*entry->spec, std::move(call.body), std::move(call.headers), registry);
    if (!args) {
      call.responder.answer(Answer::error(std::move(args.error())));
      return;
    }
    // The decoded args, origin and responder move into the blocking task, which becomes the only
    // owner of the responder.
    runtime.spawn_blocking([entry, &shell, &states, args = std::move(*args),
                            origin = std::move(call.origin),
                            responder = std::move(call.responder)]() mutable {
      CommandContext context{shell, states, std::move(origin)};
      responder.answer(to_answer(run_handler(entry->handler, args, context)));
    });
  });
  return true;
}

}  // namespace ardevo
