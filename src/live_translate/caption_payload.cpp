/*
 * Parses a caption post body into CaptionPayload. The parse callback watches top-level keys,
 * because the parsed object keeps only one value for a repeated key. An object must carry text and
 * video_id, while paused and epoch are optional. An array gives the same fields by position, with
 * two to four values. Each value's type is checked through read_field, and any failure returns
 * nothing.
 */
#include "live_translate/caption_payload.h"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"

namespace ardevo::live {
namespace {

using nlohmann::json;

// This order fixes both the array positions and read_field's indexes.
constexpr std::array<std::string_view, 4> FIELDS = {"text", "video_id", "paused", "epoch"};

bool read_string(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool read_bool(const json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool read_epoch(const json& value, std::int64_t& out) {
  // Non-negative integers may be held as unsigned, so those take the range check below instead.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // 2^63 - 1 is accepted and 2^63 is refused.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  return false;
}

bool read_field(std::size_t index, const json& value, CaptionPayload& payload) {
  switch (index) {
    case 0: return read_string(value, payload.text);
    case 1: return read_string(value, payload.video_id);
    case 2: return read_bool(value, payload.paused);
    default: return read_epoch(value, payload.epoch);
  }
}

}  // namespace

std::optional<CaptionPayload> read_caption_payload(std::string_view body) {
  // Keys of the top-level object seen so far; a known one twice is refused.
  std::array<bool, FIELDS.size()> seen{};
  bool repeated = false;
  auto track = [&](int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 means keys of the outermost object; a repeated key inside a nested value is not
    // counted.
    if (event == json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (key == FIELDS[i]) {
          if (seen[i]) repeated = true;
          seen[i] = true;
        }
      }
    }
    // Returning true keeps every element, because the callback only records what it sees.
    return true;
  };
  const auto parsed = parse_outside_json(body, track);
  if (!parsed || repeated) return std::nullopt;
  const json& value = *parsed;

  CaptionPayload payload;
  if (value.is_object()) {
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
      auto found = value.find(FIELDS[i]);
      if (found == value.end()) {
        // A missing text or video_id refuses the body; a missing paused or epoch keeps its default
        // of false or 0.
        if (i < 2) return std::nullopt;
        continue;
      }
      if (!read_field(i, *found, payload)) return std::nullopt;
    }
    return payload;
  }
  if (value.is_array()) {
    // For example, ["hi","v1"] sets only text and video_id, while five values are refused.
    if (value.size() < 2 || value.size() > FIELDS.size()) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_field(i, value[i], payload)) return std::nullopt;
    }
    return payload;
  }
  return std::nullopt;
}

}  // namespace ardevo::live
