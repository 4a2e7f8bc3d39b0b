/*
 * Dispatches a page's facility call. The key is found by linear search, first in the window table
 * and then in the page table. The body must be JSON text, with an empty body taken as an empty
 * object. The parsed arguments go with the shell, caller and responder to the entry's run
 * function.
 */
#include "shell/gtk/shell_facilities.h"

#include "core/json_depth.h"
#include "shell/gtk/facility_call.h"

namespace ardevo::gtk {
namespace {

const FacilityEntry* find_facility(std::string_view key) {
  // The window table is searched first, so a key present in both resolves to the window entry.
  for (auto group : {window_facilities(), page_facilities()}) {
    for (const FacilityEntry& entry : group) {
      if (entry.key == key) return &entry;
    }
  }
  return nullptr;
}

}  // namespace

bool is_shell_facility(std::string_view key) { return find_facility(key) != nullptr; }

void run_shell_facility(GtkShell& shell, ViewRecord& caller, std::string_view key,
                        const CallBody& body, Responder responder) {
  const FacilityEntry* entry = find_facility(key);
  if (!entry) {
    responder.answer(Answer::error("Command " + std::string(key) + " not found"));
    return;
  }
  const auto* json_body = std::get_if<JsonBody>(&body);
  std::expected<nlohmann::json, std::string> args = nlohmann::json::object();
  if (json_body && !json_body->text.empty()) args = parse_outside_json(json_body->text);
  if (!json_body || !args) {
    // Only a depth failure reports its own reason. Other parse failures and non-JSON bodies get
    // the generic message.
    const bool too_deep = !args && args.error() == json_too_deep_reason();
    responder.answer(Answer::error("invalid args for command `" + std::string(key) + "`: " +
                                   (too_deep ? args.error() : "the body is not a JSON value")));
    return;
  }
  // The responder is moved into the call, so from here only the entry's run can answer.
  const FacilityCall call{shell, caller, std::string(key), *args, std::move(responder)};
  entry->run(call);
}

}  // namespace ardevo::gtk
