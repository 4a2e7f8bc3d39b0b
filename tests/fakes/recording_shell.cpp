/*
 * Implements Shell by recording each call under one mutex instead of driving a window system, and
 * gives canned answers that tests arrange through the set-up methods. Windows live in a
 * label-to-geometry map: create_window, create_split_window and add_window fill it, close_window
 * empties it, and the window queries read it. Injected failures for window creation and navigation
 * are used up by one call, while the open_with_system failure stays set. Accessors return copies,
 * and change_focus calls focus listeners outside the lock so they may call back in.
 */
#include "fakes/recording_shell.h"

namespace ardevo::testing {

void RecordingShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::scoped_lock guard(lock_);
  // An empty target marks a broadcast. payload is stored as plain json, whose object keys are
  // sorted, so payload_text is the only record of the emitted key order.
  events_.push_back({"", std::string(event), payload, payload.dump()});
}

void RecordingShell::emit_to(std::string_view webview_label, std::string_view event,
                             const nlohmann::ordered_json& payload) {
  std::scoped_lock guard(lock_);
  events_.push_back({std::string(webview_label), std::string(event), payload, payload.dump()});
}

bool RecordingShell::window_exists(std::string_view label) const {
  std::scoped_lock guard(lock_);
  return windows_.contains(std::string(label));
}

std::vector<std::string> RecordingShell::window_labels() const {
  std::scoped_lock guard(lock_);
  std::vector<std::string> labels;
  // std::map iteration gives labels in sorted order, not creation order.
  for (const auto& [label, geometry] : windows_) labels.push_back(label);
  return labels;
}

std::expected<void, std::string> RecordingShell::create_window(const WindowSpec& spec) {
  std::scoped_lock guard(lock_);
  // A queued failure is used up by the next create_window or create_split_window call, which then
  // records nothing.
  if (create_failure_) {
    auto message = std::move(*create_failure_);
    create_failure_.reset();
    return std::unexpected(std::move(message));
  }
  created_.push_back(spec);
  // A window built in code reports no geometry until a test gives it one.
  windows_[spec.label] = std::nullopt;
  return {};
}

std::optional<WindowGeometry> RecordingShell::window_geometry(std::string_view label) const {
  std::scoped_lock guard(lock_);
  auto found = windows_.find(std::string(label));
  if (found == windows_.end()) return std::nullopt;
  // A window that exists without geometry also yields nullopt, so callers cannot tell it from a
  // missing window.
  return found->second;
}

std::expected<bool, std::string> RecordingShell::window_has_focus(std::string_view label) const {
  std::scoped_lock guard(lock_);
  // The injected failure is checked before existence, so it applies even to a label never added.
  if (failing_focus_queries_.contains(std::string(label))) {
    return std::unexpected("focus query failed");
  }
  if (!windows_.contains(std::string(label))) return std::unexpected("window not found");
  // True only for the single label last given to set_focused_window.
  return focused_window_ == label;
}

void RecordingShell::watch_window_focus(std::string_view label,
                                        std::function<void(bool focused)> listener) {
  std::scoped_lock guard(lock_);
  // A multimap keeps every listener registered for a label; none are removed, not even by
  // close_window.
  focus_listeners_.emplace(std::string(label), std::move(listener));
}

std::expected<void, std::string> RecordingShell::unminimize_window(std::string_view label) {
  std::scoped_lock guard(lock_);
  // Both kinds of request share one list with a prefix, so tests can check their relative order;
  // the window need not exist.
  focus_requests_.push_back("unminimize:" + std::string(label));
  return {};
}

std::expected<void, std::string> RecordingShell::focus_window(std::string_view label) {
  std::scoped_lock guard(lock_);
  focus_requests_.push_back("focus:" + std::string(label));
  return {};
}

void RecordingShell::set_titlebar_theme(std::string_view label, TitlebarTheme theme) {
  std::scoped_lock guard(lock_);
  themes_[std::string(label)] = theme;
  // themes_ keeps only the last theme per window, while titlebar_requests_ keeps every call with
  // its time.
  titlebar_requests_.push_back({std::string(label), theme, std::chrono::steady_clock::now()});
}

std::optional<std::filesystem::path> RecordingShell::pick_file(const FileDialogOptions& options) {
  std::scoped_lock guard(lock_);
  dialogs_.push_back(options);
  // Every dialog gets the same arranged answer until set_pick_answer changes it; nullopt until
  // then.
  return pick_answer_;
}

std::expected<void, std::string> RecordingShell::notify(std::string_view title,
                                                        std::string_view body) {
  std::scoped_lock guard(lock_);
  // Notifications share the events list with target "notification" and the title as name; the body
  // becomes a JSON string payload and payload_text stays empty.
  events_.push_back({"notification", std::string(title), std::string(body)});
  return {};
}

std::expected<void, std::string> RecordingShell::open_with_system(std::string_view uri) {
  std::scoped_lock guard(lock_);
  // Not reset after use, so every later call fails as well, and nothing is recorded.
  if (open_failure_) return std::unexpected(*open_failure_);
  opened_.emplace_back(uri);
  return {};
}

std::expected<void, std::string> RecordingShell::allow_file(const std::filesystem::path& file) {
  std::scoped_lock guard(lock_);
  allowed_files_.push_back(file);
  return {};
}

std::expected<void, std::string> RecordingShell::allow_directory(const std::filesystem::path& dir) {
  std::scoped_lock guard(lock_);
  allowed_dirs_.push_back(dir);
  return {};
}

std::vector<RecordedEvent> RecordingShell::events() const {
  std::scoped_lock guard(lock_);
  return events_;
}

void RecordingShell::clear_events() {
  std::scoped_lock guard(lock_);
  events_.clear();
}

std::vector<RecordedEvent> RecordingShell::events_named(std::string_view name) const {
  std::scoped_lock guard(lock_);
  std::vector<RecordedEvent> found;
  for (const auto& event : events_) {
    // Matches on the name only, across all targets.
    if (event.name == name) found.push_back(event);
  }
  return found;
}

std::vector<std::filesystem::path> RecordingShell::allowed_files() const {
  std::scoped_lock guard(lock_);
  return allowed_files_;
}

std::vector<std::filesystem::path> RecordingShell::allowed_directories() const {
  std::scoped_lock guard(lock_);
  return allowed_dirs_;
}

std::vector<std::string> RecordingShell::opened() const {
  std::scoped_lock guard(lock_);
  return opened_;
}

std::vector<std::string> RecordingShell::focus_requests() const {
  std::scoped_lock guard(lock_);
  return focus_requests_;
}

std::vector<WindowSpec> RecordingShell::created_windows() const {
  std::scoped_lock guard(lock_);
  return created_;
}

std::vector<TitlebarRequest> RecordingShell::titlebar_requests() const {
  std::scoped_lock guard(lock_);
  return titlebar_requests_;
}

std::vector<FileDialogOptions> RecordingShell::dialogs() const {
  std::scoped_lock guard(lock_);
  return dialogs_;
}

std::map<std::string, TitlebarTheme> RecordingShell::titlebar_themes() const {
  std::scoped_lock guard(lock_);
  return themes_;
}

void RecordingShell::add_window(std::string label, std::optional<WindowGeometry> geometry) {
  std::scoped_lock guard(lock_);
  // Overwrites the geometry of an existing window with the same label.
  windows_[std::move(label)] = geometry;
}

void RecordingShell::set_pick_answer(std::optional<std::filesystem::path> answer) {
  std::scoped_lock guard(lock_);
  pick_answer_ = std::move(answer);
}

std::expected<void, std::string> RecordingShell::create_split_window(const SplitWindowSpec& spec) {
  std::scoped_lock guard(lock_);
  if (create_failure_) {
    auto message = std::move(*create_failure_);
    create_failure_.reset();
    return std::unexpected(std::move(message));
  }
  created_split_.push_back(spec);
  // emplace leaves an existing window's geometry untouched, unlike create_window.
  windows_.emplace(spec.window.label, std::nullopt);
  // Two web views are registered under the window label: the remote one and the local one.
  webviews_.emplace(spec.window.label, spec.remote.label);
  webviews_.emplace(spec.window.label, spec.local_label);
  // The remote view's first load counts as a navigation; the local view gets none.
  navigations_.emplace_back(spec.remote.label, spec.remote.url);
  return {};
}

bool RecordingShell::webview_exists(std::string_view label) const {
  std::scoped_lock guard(lock_);
  // Linear search over the web view labels of every window.
  for (const auto& [window, view] : webviews_) {
    if (view == label) return true;
  }
  return false;
}

std::expected<void, std::string> RecordingShell::navigate_webview(std::string_view label,
                                                                  std::string_view url) {
  std::scoped_lock guard(lock_);
  // Used up by one call, like create_failure_; the label is not checked against known web views.
  if (navigation_failure_) {
    auto message = std::move(*navigation_failure_);
    navigation_failure_.reset();
    return std::unexpected(std::move(message));
  }
  navigations_.emplace_back(label, url);
  return {};
}

std::expected<void, std::string> RecordingShell::evaluate_in_webview(std::string_view label,
                                                                     std::string_view script) {
  std::scoped_lock guard(lock_);
  evaluations_.emplace_back(label, script);
  return {};
}

std::vector<SplitWindowSpec> RecordingShell::created_split_windows() const {
  std::scoped_lock guard(lock_);
  return created_split_;
}

std::vector<std::pair<std::string, std::string>> RecordingShell::navigations() const {
  std::scoped_lock guard(lock_);
  return navigations_;
}

std::vector<std::pair<std::string, std::string>> RecordingShell::evaluations() const {
  std::scoped_lock guard(lock_);
  return evaluations_;
}

void RecordingShell::fail_next_navigation(std::string message) {
  std::scoped_lock guard(lock_);
  navigation_failure_ = std::move(message);
}

void RecordingShell::close_window(std::string_view label) {
  std::scoped_lock guard(lock_);
  windows_.erase(std::string(label));
  // Erasing by key removes every web view of that window; recorded navigations and focus listeners
  // stay.
  webviews_.erase(std::string(label));
}

void RecordingShell::fail_next_create_window(std::string message) {
  std::scoped_lock guard(lock_);
  create_failure_ = std::move(message);
}

void RecordingShell::fail_open_with_system(std::string message) {
  std::scoped_lock guard(lock_);
  open_failure_ = std::move(message);
}

void RecordingShell::set_focused_window(std::string label) {
  std::scoped_lock guard(lock_);
  focused_window_ = std::move(label);
}

void RecordingShell::fail_focus_query(std::string label) {
  std::scoped_lock guard(lock_);
  // Failures accumulate; nothing clears them.
  failing_focus_queries_.insert(std::move(label));
}

void RecordingShell::change_focus(std::string_view label, bool focused) {
  std::vector<std::function<void(bool)>> listeners;
  {
    std::scoped_lock guard(lock_);
    auto [first, last] = focus_listeners_.equal_range(std::string(label));
    // Copied so that a listener which registers another one during the call cannot disturb this
    // iteration.
    for (auto it = first; it != last; ++it) listeners.push_back(it->second);
  }
  // Outside the lock: a listener may call back into the shell.
  for (const auto& listener : listeners) listener(focused);
}

std::size_t RecordingShell::focus_listener_count(std::string_view label) const {
  std::scoped_lock guard(lock_);
  return focus_listeners_.count(std::string(label));
}

}  // namespace ardevo::testing
