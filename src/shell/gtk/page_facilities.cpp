// The application-information, event, path, dialog and notification
// facilities of the pages.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>

#include "config/app_config.h"
#include "platform/folders.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/facility_call.h"
#include "shell/gtk/path_operations.h"

namespace ardevo::gtk {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;
namespace fs = std::filesystem;

// Reports the WebKitGTK version in use at run time, as "webkitgtk-<major>.<minor>.<micro>".
std::string shell_version() {
  return "webkitgtk-" + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// The folder of the running executable: files shipped with the program lie
// beside it.
std::expected<fs::path, std::string> executable_folder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the program's folder: " + error.message());
  return executable.parent_path();
}

// "appData" and "appLocalData" give the same folder. A known folder that cannot be found gives
// "folder not found", and any other name gives an argument error naming "directory".
Result resolve_directory(const FacilityCall& call) {
  const auto name = call.text("directory");
  if (!name) return std::unexpected(name.error());
  const auto known = [](KnownFolder folder) -> Result {
    if (auto path = known_folder(folder)) return path->string();
    return std::unexpected(std::string("folder not found"));
  };
  if (*name == "resource") {
    auto folder = executable_folder();
    if (!folder) return std::unexpected(folder.error());
    return folder->string();
  }
  if (*name == "appData" || *name == "appLocalData") return app_data_dir().string();
  if (*name == "appCache") return app_cache_dir().string();
  if (*name == "home") return std::string(g_get_home_dir());
  if (*name == "temp") return std::string(g_get_tmp_dir());
  if (*name == "desktop") return known(KnownFolder::desktop);
  if (*name == "download") return known(KnownFolder::downloads);
  if (*name == "document") return known(KnownFolder::documents);
  if (*name == "picture") return known(KnownFolder::pictures);
  if (*name == "audio") return known(KnownFolder::music);
  if (*name == "video") return known(KnownFolder::videos);
  return std::unexpected(call.argument_error("directory", "unknown directory " + *name));
}

// A missing or non-text "path" fails the call; otherwise the operation's result is the answer.
template <typename Operation>
void on_path(const FacilityCall& call, Operation operation) {
  const auto path = call.text("path");
  if (!path) return call.fail(path.error());
  call.answer(operation(*path));
}

// Falls back to "/" when the current directory cannot be read, so path.resolve always has a base.
std::string working_directory() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? std::string("/") : current.string();
}

// Without "filters" the dialog gets no filters. Each item must be an object with a string "name"
// and an array "extensions", and non-string extensions are dropped silently. For example,
// [{"name":"Images","extensions":["png",3]}] gives one filter holding only "png".
std::expected<std::vector<FileFilter>, std::string> filters_of(const FacilityCall& call) {
  std::vector<FileFilter> filters;
  const json* value = call.member("filters");
  if (!value) return filters;
  if (!value->is_array()) return std::unexpected(call.argument_error("filters", "expected a list"));
  for (const json& item : *value) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
        !item.contains("extensions") || !item["extensions"].is_array()) {
      return std::unexpected(call.argument_error("filters", "expected [{name, extensions}]"));
    }
    FileFilter filter{item["name"].get<std::string>(), {}};
    for (const json& extension : item["extensions"]) {
      if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Null when the caller's window label is not known; the dialog then has no parent.
GtkWindow* window_of(const FacilityCall& call) {
  WindowRecord* record = call.shell.find_window(call.caller.window_label);
  return record ? record->window : nullptr;
}

// Saving ignores "directory" and "multiple". When opening, "directory": true picks folder mode
// even if "multiple" is also true, but `multiple` still makes the answer a list.
void file_dialog(const FacilityCall& call, bool saving) {
  auto filters = filters_of(call);
  if (!filters) return call.fail(filters.error());
  FileDialogRequest request;
  request.title = call.optional_text("title").value_or("");
  request.filters = std::move(*filters);
  request.parent = window_of(call);
  bool multiple = false;
  if (saving) {
    request.mode = FileDialogRequest::Mode::save;
  } else {
    const json* folder = call.member("directory");
    const json* several = call.member("multiple");
    multiple = several && several->is_boolean() && several->get<bool>();
    request.mode = folder && folder->is_boolean() && folder->get<bool>()
                       ? FileDialogRequest::Mode::open_folder
                       : (multiple ? FileDialogRequest::Mode::open_multiple
                                   : FileDialogRequest::Mode::open);
  }
  // An existing folder becomes the start folder. Any other path, including one that does not
  // exist, starts in its parent and, when saving, offers its file name: "/home/u/notes.txt" starts
  // in "/home/u" with the name "notes.txt".
  if (const auto default_path = call.optional_text("defaultPath"); default_path && !default_path->empty()) {
    std::error_code error;
    const fs::path path(*default_path);
    if (fs::is_directory(path, error)) {
      request.start_folder = path;
    } else {
      if (path.has_parent_path()) request.start_folder = path.parent_path();
      if (saving) request.default_name = path.filename().string();
    }
  }
  // Nothing chosen answers null, even in multiple mode, rather than an empty list.
  show_file_dialog(request, [responder = call.responder, multiple](std::vector<fs::path> chosen) {
    json answer = nullptr;
    if (multiple && !chosen.empty()) {
      answer = json::array();
      for (const fs::path& path : chosen) answer.push_back(path.string());
    } else if (!chosen.empty()) {
      answer = chosen.front().string();
    }
    responder.answer(Answer::json(answer.dump(-1, ' ', false, json::error_handler_t::replace)));
  });
}

// "message" is required. An unknown "buttons" value falls back to a single OK button, while "kind"
// is passed on as given.
void message_dialog(const FacilityCall& call) {
  const auto message = call.text("message");
  if (!message) return call.fail(message.error());
  MessageDialogRequest request;
  request.message = *message;
  request.title = call.optional_text("title").value_or("");
  request.kind = call.optional_text("kind").value_or("info");
  const std::string buttons = call.optional_text("buttons").value_or("ok");
  request.buttons = buttons == "yesNo"      ? MessageDialogRequest::Buttons::yes_no
                    : buttons == "okCancel" ? MessageDialogRequest::Buttons::ok_cancel
                                            : MessageDialogRequest::Buttons::ok;
  request.parent = window_of(call);
  show_message_dialog(request, [responder = call.responder](bool accepted) {
    // The page receives whether the dialog was accepted, as a JSON boolean.
    responder.answer(Answer::json(accepted ? "true" : "false"));
  });
}

// The notification service is a D-Bus round trip: its calls run on a GLib
// worker so the main thread never waits for them.
void answer_in_worker(const FacilityCall& call, std::function<Answer()> work) {
  struct Job {
    std::function<Answer()> work;
    Responder responder;
  };
  auto* job = new Job{std::move(work), call.responder};
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->responder.answer(job->work());
  });
  g_object_unref(task);
}

// "title" is required and "body" defaults to empty. The worker keeps a pointer to the shell, so
// the shell must outlive the job. Success answers null, and failure answers the error text.
void notify_in_worker(const FacilityCall& call) {
  const auto title = call.text("title");
  if (!title) return call.fail(title.error());
  answer_in_worker(call, [shell = &call.shell, title = *title,
                          body = call.optional_text("body").value_or("")] {
    auto shown = shell->notify(title, body);
    return shown ? Answer::json("null") : Answer::error(shown.error());
  });
}

// Notifications are permitted when a notification server answers.
void notification_permission_in_worker(const FacilityCall& call, bool as_request) {
  answer_in_worker(call, [shell = &call.shell, as_request] {
    const bool granted = shell->notification_server_answers();
    if (as_request) return Answer::json(granted ? "\"granted\"" : "\"denied\"");
    return Answer::json(granted ? "true" : "false");
  });
}

// Listeners are registered for the calling window and view pair. The answer is null either way.
void listen_event(const FacilityCall& call, bool adding) {
  const auto event = call.text("event");
  if (!event) return call.fail(event.error());
  adding ? call.shell.add_listener(call.caller, *event)
         : call.shell.remove_listener(call.caller, *event);
  call.answer(nullptr);
}

// Maps each facility key to its handler. Every handler answers or fails through the FacilityCall
// it receives.
const FacilityEntry PAGE_FACILITIES[] = {
    {"app.name",
     [](const FacilityCall& call) { call.answer(call.shell.environment().config->product_name); }},
    {"app.version",
     [](const FacilityCall& call) { call.answer(call.shell.environment().config->version); }},
    {"app.identifier",
     [](const FacilityCall& call) { call.answer(call.shell.environment().config->identifier); }},
    {"app.shell_version", [](const FacilityCall& call) { call.answer(shell_version()); }},

    {"event.listen", [](const FacilityCall& call) { listen_event(call, true); }},
    {"event.unlisten", [](const FacilityCall& call) { listen_event(call, false); }},
    {"event.emit",
     [](const FacilityCall& call) {
       const auto event = call.text("event");
       if (!event) return call.fail(event.error());
       // An absent payload is emitted as null.
       const json* payload = call.member("payload");
       call.shell.emit(*event, payload ? *payload : json(nullptr));
       call.answer(nullptr);
     }},
    {"event.emit_to",
     [](const FacilityCall& call) {
       // "target" is checked before "event", so a call missing both reports the target.
       const auto target = call.text("target");
       if (!target) return call.fail(target.error());
       const auto event = call.text("event");
       if (!event) return call.fail(event.error());
       const json* payload = call.member("payload");
       call.shell.emit_to(*target, *event, payload ? *payload : json(nullptr));
       call.answer(nullptr);
     }},

    {"path.resolve_directory",
     [](const FacilityCall& call) { call.answer_with(resolve_directory(call)); }},
    {"path.resolve",
     [](const FacilityCall& call) {
       auto parts = call.text_list("paths");
       if (!parts) return call.fail(parts.error());
       // Relative parts are resolved against the process's current directory.
       call.answer(resolve_paths(*parts, working_directory()));
     }},
    {"path.normalize",
     [](const FacilityCall& call) { on_path(call, [](const std::string& p) { return normalize_path(p); }); }},
    {"path.join",
     [](const FacilityCall& call) {
       auto parts = call.text_list("paths");
       if (!parts) return call.fail(parts.error());
       call.answer(join_paths(*parts));
     }},
    {"path.dirname",
     [](const FacilityCall& call) { on_path(call, [](const std::string& p) { return parent_path_of(p); }); }},
    {"path.extname",
     [](const FacilityCall& call) { on_path(call, [](const std::string& p) { return extension_of(p); }); }},
    {"path.basename",
     [](const FacilityCall& call) {
       // "ext" is read before the path. Capturing it by reference is fine because on_path calls
       // the lambda before returning.
       const std::string suffix = call.optional_text("ext").value_or("");
       on_path(call, [&](const std::string& p) { return base_name_of(p, suffix); });
     }},
    {"path.is_absolute",
     [](const FacilityCall& call) { on_path(call, [](const std::string& p) { return p.starts_with('/'); }); }},

    {"dialog.open", [](const FacilityCall& call) { file_dialog(call, false); }},
    {"dialog.save", [](const FacilityCall& call) { file_dialog(call, true); }},
    {"dialog.message", message_dialog},

    {"notification.is_permission_granted",
     [](const FacilityCall& call) { notification_permission_in_worker(call, false); }},
    {"notification.request_permission",
     [](const FacilityCall& call) { notification_permission_in_worker(call, true); }},
    {"notification.notify", notify_in_worker},
};

}  // namespace

// The span covers the whole static table, which lives for the program's lifetime.
std::span<const FacilityEntry> page_facilities() { return PAGE_FACILITIES; }

}  // namespace ardevo::gtk
