/*
 * Answers a facility call through its responder, either as compact JSON text or as an error. The
 * typed argument readers go through the command table's decode_arg, so their faults read like
 * command argument errors.
 */
#include "shell/gtk/facility_call.h"

#include "core/command_table.h"

namespace ardevo::gtk {

void FacilityCall::answer(const nlohmann::json& value) const {
  // No indentation. The replace handler substitutes invalid UTF-8 in strings instead of throwing.
  responder.answer(
      Answer::json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void FacilityCall::fail(std::string message) const {
  responder.answer(Answer::error(std::move(message)));
}

void FacilityCall::answer_with(std::expected<nlohmann::json, std::string> result) const {
  if (result) {
    answer(*result);
  } else {
    fail(std::move(result.error()));
  }
}

const nlohmann::json* FacilityCall::member(std::string_view name) const {
  // A null member counts as absent, and args that are not an object have no members at all.
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string FacilityCall::argument_error(std::string_view name, std::string_view reason) const {
  return argument_error_text(key, name, reason);
}

namespace {

// A value the command table's decoder reads, with its texts for the faults.
template <typename T>
std::expected<T, std::string> decoded(const FacilityCall& call, std::string_view name,
                                      ArgKind kind) {
  auto value = decode_arg(call.key, ArgSpec{name, kind}, call.args);
  if (!value) return std::unexpected(std::move(value.error()));
  // The value is taken as T, the alternative each reader pairs with its kind; for example,
  // std::string for ArgKind::text.
  return std::get<T>(std::move(*value));
}

}  // namespace

std::expected<std::string, std::string> FacilityCall::text(std::string_view name) const {
  return decoded<std::string>(*this, name, ArgKind::text);
}

// Lenient where the table's optional kinds are strict: a title or label of
// the wrong type is left out rather than refused.
std::optional<std::string> FacilityCall::optional_text(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::expected<bool, std::string> FacilityCall::boolean(std::string_view name) const {
  return decoded<bool>(*this, name, ArgKind::boolean);
}

std::expected<double, std::string> FacilityCall::number(std::string_view name) const {
  return decoded<double>(*this, name, ArgKind::number);
}

std::expected<std::vector<std::string>, std::string> FacilityCall::text_list(
    std::string_view name) const {
  return decoded<std::vector<std::string>>(*this, name, ArgKind::text_list);
}

}  // namespace ardevo::gtk
