// Decoding of a call's arguments by the kinds the command declares. Every
// reason text names the value found and the kind expected.
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/command_table.h"
#include "core/json_depth.h"

namespace ardevo {
namespace {

using nlohmann::json;
using Reason = std::unexpected<std::string>;

// Renders a JSON value as the "found" part of a reason. Scalars keep their value in backticks and
// strings stay quoted, while sequences and maps give only their kind. For example 5 gives "integer
// `5`", "x" gives `string "x"`, and [1] gives "sequence".
std::string describe(const json& value) {
  std::ostringstream out;
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      out << "boolean `" << (value.get<bool>() ? "true" : "false") << "`";
      break;
    case json::value_t::number_integer:
      out << "integer `" << value.get<std::int64_t>() << "`";
      break;
    case json::value_t::number_unsigned:
      out << "integer `" << value.get<std::uint64_t>() << "`";
      break;
    case json::value_t::number_float:
      out << "floating point `" << value.dump() << "`";
      break;
    case json::value_t::string:
      // The replace handler lets a string holding invalid UTF-8 still be described, instead of
      // throwing while the reason is being built.
      out << "string " << value.dump(-1, ' ', false, json::error_handler_t::replace);
      break;
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
  return out.str();
}

// Used when the JSON kind is wrong. For example, null read as text gives "invalid type: null,
// expected a string".
std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// Used when the kind is right but the value is not acceptable. For example, -1 read as u32 gives
// "invalid value: integer `-1`, expected u32".
std::string invalid_value(const json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

// An integer in [0, max]. Floats are refused even when whole, as the page
// must send integers; negative and too-large integers are out of range.
std::expected<std::uint64_t, std::string> read_unsigned(const json& value, std::uint64_t max,
                                                        std::string_view expected) {
  // nlohmann's parser stores non-negative integers as number_unsigned and negative ones as
  // number_integer, so both branches are needed. For example, 300 with max 255 fails here as an
  // invalid value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > max) return Reason(invalid_value(value, expected));
    return number;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // The negative check comes before the cast, so -1 is never turned into a huge unsigned number
    // that could slip past max.
    if (number < 0 || static_cast<std::uint64_t>(number) > max) {
      return Reason(invalid_value(value, expected));
    }
    return static_cast<std::uint64_t>(number);
  }
  return Reason(invalid_type(value, expected));
}

// Any JSON number passes, integers included, and is converted to double. Integers above 2^53 may
// lose precision in that conversion.
std::expected<double, std::string> read_number(const json& value, std::string_view expected) {
  if (!value.is_number()) return Reason(invalid_type(value, expected));
  return value.get<double>();
}

// Narrowing a double outside float's range is undefined; saturate to infinity
// the way a float reader of the text would.
float to_float(double value) {
  // For example, 1e39 becomes +infinity and -1e39 becomes -infinity, while NaN stays NaN.
  constexpr double max = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > max) return std::numeric_limits<float>::infinity();
  if (value < -max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

template <typename T, typename ReadOne>
std::expected<ArgValue, std::string> read_list(const json& value, ReadOne read_one) {
  if (!value.is_array()) return Reason(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    auto item = read_one(element);
    if (!item) return Reason(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return ArgValue(std::move(items));
}

// Each plain kind and its optional twin share a branch. A null for an optional kind never reaches
// here, because decode_arg handles it first. A null for a required kind fails as an invalid type.
std::expected<ArgValue, std::string> read_value(const json& value, ArgKind kind,
                                                const CommandRegistry* registry) {
  switch (kind) {
    case ArgKind::text:
    case ArgKind::optional_text:
      if (!value.is_string()) return Reason(invalid_type(value, "a string"));
      return ArgValue(value.get<std::string>());
    case ArgKind::path:
    case ArgKind::optional_path: {
      if (!value.is_string()) return Reason(invalid_type(value, "a string"));
      auto text = value.get<std::string>();
      // Only an embedded NUL is refused. Any other text passes, the empty string included.
      if (text.find('\0') != std::string::npos) {
        return Reason(invalid_value(value, "a path without NUL characters"));
      }
      return ArgValue(std::move(text));
    }
    case ArgKind::boolean:
    case ArgKind::optional_boolean:
      if (!value.is_boolean()) return Reason(invalid_type(value, "a boolean"));
      return ArgValue(value.get<bool>());
    case ArgKind::number: {
      auto number = read_number(value, "f64");
      if (!number) return Reason(std::move(number.error()));
      return ArgValue(*number);
    }
    case ArgKind::u32: {
      // The bound is the largest u32, so 4294967296 fails as an invalid value and 1.0 fails as an
      // invalid type.
      auto number = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
      if (!number) return Reason(std::move(number.error()));
      return ArgValue(static_cast<std::uint32_t>(*number));
    }
    case ArgKind::u64: {
      auto number = read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
      if (!number) return Reason(std::move(number.error()));
      return ArgValue(*number);
    }
    case ArgKind::text_list:
      return read_list<std::string>(
          value, [](const json& element) -> std::expected<std::string, std::string> {
            if (!element.is_string()) return Reason(invalid_type(element, "a string"));
            return element.get<std::string>();
          });
    case ArgKind::byte_list:
      return read_list<std::uint8_t>(
          value, [](const json& element) -> std::expected<std::uint8_t, std::string> {
            // Each element must be an integer from 0 to 255. A float such as 1.0 is refused as an
            // invalid type.
            auto number = read_unsigned(element, 255, "u8");
            if (!number) return Reason(std::move(number.error()));
            return static_cast<std::uint8_t>(*number);
          });
    case ArgKind::number_list:
      // Elements are read as doubles and then narrowed by to_float, so an out-of-range entry
      // becomes an infinity rather than a failure.
      return read_list<float>(value,
                              [](const json& element) -> std::expected<float, std::string> {
                                auto number = read_number(element, "f32");
                                if (!number) return Reason(std::move(number.error()));
                                return to_float(*number);
                              });
    // Any JSON passes unchecked here, null included; the handler interprets it.
    case ArgKind::json_value:
      return ArgValue(value);
    case ArgKind::translate_options:
    case ArgKind::start_options: {
      // Structured kinds are decoded by a reader registered on the CommandRegistry. If no reader
      // is registered, this is a setup error: it is thrown, not reported to the page as a reason.
      const KindReader* reader = registry ? registry->kind_reader(kind) : nullptr;
      if (!reader) throw std::logic_error("no reader registered for a structured argument kind");
      auto read = (*reader)(value);
      if (!read) return Reason(std::move(read.error()));
      return ArgValue(std::move(*read));
    }
  }
  // Reached only when kind holds a value outside the enumerators handled above.
  throw std::logic_error("unknown argument kind");
}

// Keys given twice in one object, by the top-level key they lie under: the
// first repeated key of each.
struct DuplicateKeys {
  // A stack with one set of keys for each object that is still open, pushed at object_start and
  // popped at object_end.
  std::vector<std::set<std::string>> open;
  // The most recent key seen at depth 1, i.e. the top-level member that nested keys belong to.
  std::string top_key;
  // Maps a top-level key to its first repeated key. emplace keeps the earlier entry, so later
  // repeats under the same key are not recorded.
  std::map<std::string, std::string> found;
};

// Returns a parser callback that records repeated keys and always returns true, so nothing is
// dropped from the parse. It captures keys by reference, so the DuplicateKeys must outlive the
// parse. For example, {"options":{"to":"en","to":"de"}} gives found["options"] = "to".
json::parser_callback_t duplicate_tracker(DuplicateKeys& keys) {
  return [&keys](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      keys.open.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!keys.open.empty()) keys.open.pop_back();
    } else if (event == json::parse_event_t::key && !keys.open.empty()) {
      // On a key event, parsed holds the key as a string.
      const auto& key = parsed.get_ref<const std::string&>();
      if (depth == 1) keys.top_key = key;
      if (!keys.open.back().insert(key).second) keys.found.emplace(keys.top_key, key);
    }
    return true;
  };
}

// The two structured kinds count as optional here, so a missing or null options object decodes to
// monostate instead of failing.
bool is_optional(ArgKind kind) {
  return kind == ArgKind::optional_text || kind == ArgKind::optional_path ||
         kind == ArgKind::optional_boolean ||
         kind == ArgKind::translate_options || kind == ArgKind::start_options;
}

}  // namespace

// For example, command trim_video with key start gives "invalid args `start` for command
// `trim_video`: " followed by the reason.
std::string argument_error_text(std::string_view command, std::string_view key,
                                std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

// A body that is not an object behaves as if every key were missing. A missing key, or a null one
// for an optional kind, gives monostate when optional and a "missing required key" error
// otherwise.
std::expected<ArgValue, std::string> decode_arg(std::string_view command, const ArgSpec& arg,
                                                const nlohmann::json& object,
                                                const CommandRegistry* registry) {
  const json* member = nullptr;
  if (object.is_object()) {
    auto found = object.find(arg.key);
    if (found != object.end()) member = &*found;
  }
  if (member == nullptr || (member->is_null() && is_optional(arg.kind))) {
    if (!is_optional(arg.kind)) {
      return std::unexpected(argument_error_text(
          command, arg.key,
          "command " + std::string(command) + " missing required key " + std::string(arg.key)));
    }
    return ArgValue(std::monostate{});
  }
  auto value = read_value(*member, arg.kind, registry);
  if (!value) return std::unexpected(argument_error_text(command, arg.key, value.error()));
  return value;
}

// The body is parsed only when it is JSON and the spec declares arguments. Any parse failure other
// than excessive depth leaves object null, so required keys then report as missing.
std::expected<CommandArgs, std::string> decode_args(const CommandSpec& spec, CallBody body,
                                                    CallHeaders headers,
                                                    const CommandRegistry& registry) {
  auto* raw = std::get_if<RawBody>(&body);
  json object;
  DuplicateKeys duplicates;
  if (!raw && !spec.args.empty()) {
    auto parsed = parse_outside_json(std::get<JsonBody>(body).text, duplicate_tracker(duplicates));
    if (parsed) {
      object = std::move(*parsed);
    } else if (parsed.error() == json_too_deep_reason()) {
      return std::unexpected("invalid args for command `" + std::string(spec.name) +
                             "`: " + parsed.error());
    }
    // A body that is not JSON is treated like one that is not an object.
  }

  std::vector<ArgValue> values;
  values.reserve(spec.args.size());
  for (const ArgSpec& arg : spec.args) {
    // The raw-body check sits inside the loop, so a command with no declared keys accepts a bytes
    // payload, while one with keys fails on its first key.
    if (raw) {
      return std::unexpected(argument_error_text(
          spec.name, arg.key,
          "command " + std::string(spec.name) + " expected a value for key " +
              std::string(arg.key) + " but the IPC call used a bytes payload"));
    }
    // A record read as a struct refuses a key given twice; the parser has
    // kept only the last of them.
    if (arg.kind == ArgKind::translate_options || arg.kind == ArgKind::start_options) {
      // found is keyed by top-level member, so only repeats under this argument's key, or this key
      // repeated at the top level, are refused. Repeats elsewhere keep the last value.
      if (auto twice = duplicates.found.find(std::string(arg.key)); twice != duplicates.found.end()) {
        return std::unexpected(
            argument_error_text(spec.name, arg.key, "duplicate field `" + twice->second + "`"));
      }
    }
    auto value = decode_arg(spec.name, arg, object, &registry);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }

  // A raw body is moved into CommandArgs, and the flag passed with it mirrors whether one exists.
  std::optional<RawBody> raw_body;
  if (raw) raw_body = std::move(*raw);
  return CommandArgs(spec, std::move(values), std::move(headers), std::move(raw_body),
                     raw_body.has_value());
}

}  // namespace ardevo
