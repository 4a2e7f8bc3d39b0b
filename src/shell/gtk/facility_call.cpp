#include "shell/gtk/facility_call.h"

namespace ardevo::gtk {

void FacilityCall::answer(const nlohmann::json& value) const {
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
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string FacilityCall::argument_error(std::string_view name, std::string_view reason) const {
  return "invalid args `" + std::string(name) + "` for command `" + key + "`: " +
         std::string(reason);
}

std::expected<std::string, std::string> FacilityCall::text(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::unexpected(argument_error(name, "missing required key " + std::string(name)));
  if (!value->is_string()) return std::unexpected(argument_error(name, "expected a string"));
  return value->get<std::string>();
}

std::optional<std::string> FacilityCall::optional_text(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::expected<bool, std::string> FacilityCall::boolean(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::unexpected(argument_error(name, "missing required key " + std::string(name)));
  if (!value->is_boolean()) return std::unexpected(argument_error(name, "expected a boolean"));
  return value->get<bool>();
}

std::expected<double, std::string> FacilityCall::number(std::string_view name) const {
  const nlohmann::json* value = member(name);
  if (!value) return std::unexpected(argument_error(name, "missing required key " + std::string(name)));
  if (!value->is_number()) return std::unexpected(argument_error(name, "expected a number"));
  return value->get<double>();
}

}  // namespace ardevo::gtk
