// One call of a shell facility as its handler sees it, with the readers of
// its named arguments. Internal to the facility handlers.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_shell.h"
#include "shell/page_call.h"

namespace ardevo::gtk {

struct FacilityCall {
  GtkShell& shell;
  ViewRecord& caller;
  std::string key;
  const nlohmann::json& args;  // an object; null members count as absent
  Responder responder;

  void answer(const nlohmann::json& value) const;
  void fail(std::string message) const;
  void answer_with(std::expected<nlohmann::json, std::string> result) const;

  // Readers; they decode as the command table does, so a fault gets the same
  // argument error text as a command's.
  std::expected<std::string, std::string> text(std::string_view name) const;
  std::optional<std::string> optional_text(std::string_view name) const;
  std::expected<bool, std::string> boolean(std::string_view name) const;
  std::expected<double, std::string> number(std::string_view name) const;
  std::expected<std::vector<std::string>, std::string> text_list(std::string_view name) const;
  const nlohmann::json* member(std::string_view name) const;  // null when absent or null
  std::string argument_error(std::string_view name, std::string_view reason) const;
};

using FacilityHandler = void (*)(const FacilityCall& call);

struct FacilityEntry {
  std::string_view key;
  FacilityHandler run;
};

// The handlers of each facility group.
std::span<const FacilityEntry> window_facilities();
std::span<const FacilityEntry> page_facilities();

}  // namespace ardevo::gtk
