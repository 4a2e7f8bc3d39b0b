// A Shell that records what the back end asked of it, for tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace ardevo::testing {

struct RecordedEvent {
  std::string target;  // empty = every page
  std::string name;
  nlohmann::json payload;
  std::string payload_text;  // as the page would receive it, keys in emitted order
};

struct TitlebarRequest {
  std::string window;
  TitlebarTheme theme;
  std::chrono::steady_clock::time_point at;
};

class RecordingShell : public Shell {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view webview_label, std::string_view event,
               const nlohmann::ordered_json& payload) override;
  void run_on_main(std::function<void()> work) override { work(); }

  bool window_exists(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  std::expected<void, std::string> create_window(const WindowSpec& spec) override;
  std::optional<WindowGeometry> window_geometry(std::string_view label) const override;
  std::expected<bool, std::string> window_has_focus(std::string_view label) const override;
  void watch_window_focus(std::string_view label,
                          std::function<void(bool focused)> listener) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  void set_titlebar_theme(std::string_view label, TitlebarTheme theme) override;
  std::expected<void, std::string> create_split_window(const SplitWindowSpec& spec) override;
  bool webview_exists(std::string_view label) const override;
  std::expected<void, std::string> navigate_webview(std::string_view label,
                                                    std::string_view url) override;
  std::expected<void, std::string> evaluate_in_webview(std::string_view label,
                                                       std::string_view script) override;

  std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) override;
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
  std::expected<void, std::string> open_with_system(std::string_view uri) override;
  std::expected<void, std::string> allow_file(const std::filesystem::path& file) override;
  std::expected<void, std::string> allow_directory(const std::filesystem::path& dir) override;

  // What was recorded. Copies, so tests may read while workers still emit.
  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  std::vector<std::filesystem::path> allowed_files() const;
  std::vector<std::filesystem::path> allowed_directories() const;
  std::vector<std::string> opened() const;
  std::vector<std::string> focus_requests() const;
  std::vector<WindowSpec> created_windows() const;
  std::vector<SplitWindowSpec> created_split_windows() const;
  // (web view label, address or script), in order.
  std::vector<std::pair<std::string, std::string>> navigations() const;
  std::vector<std::pair<std::string, std::string>> evaluations() const;
  std::vector<FileDialogOptions> dialogs() const;
  std::map<std::string, TitlebarTheme> titlebar_themes() const;  // the last per window
  std::vector<TitlebarRequest> titlebar_requests() const;         // every one, in order

  // Set-up.
  void add_window(std::string label, std::optional<WindowGeometry> geometry = {});
  void set_pick_answer(std::optional<std::filesystem::path> answer);
  void fail_next_create_window(std::string message);
  void fail_next_navigation(std::string message);
  // Removes a window and its web views, as when the user closes it.
  void close_window(std::string_view label);
  void fail_open_with_system(std::string message);
  // The one window that reports the focus; none when empty.
  void set_focused_window(std::string label);
  // Windows whose focus query fails.
  void fail_focus_query(std::string label);
  // Delivers a focus change to the window's focus listeners, as the shell
  // would on the main thread.
  void change_focus(std::string_view label, bool focused);
  std::size_t focus_listener_count(std::string_view label) const;
  // Forgets the events recorded so far.
  void clear_events();

 private:
  mutable std::mutex lock_;
  std::vector<RecordedEvent> events_;
  std::vector<std::filesystem::path> allowed_files_;
  std::vector<std::filesystem::path> allowed_dirs_;
  std::vector<std::string> opened_;
  std::vector<std::string> focus_requests_;
  std::vector<WindowSpec> created_;
  std::vector<SplitWindowSpec> created_split_;
  std::multimap<std::string, std::string> webviews_;  // window label -> web view label
  std::vector<std::pair<std::string, std::string>> navigations_;
  std::vector<std::pair<std::string, std::string>> evaluations_;
  std::optional<std::string> navigation_failure_;
  std::vector<FileDialogOptions> dialogs_;
  std::map<std::string, std::optional<WindowGeometry>> windows_;
  std::map<std::string, TitlebarTheme> themes_;
  std::vector<TitlebarRequest> titlebar_requests_;
  std::optional<std::filesystem::path> pick_answer_;
  std::optional<std::string> create_failure_;
  std::optional<std::string> open_failure_;
  std::string focused_window_;
  std::set<std::string> failing_focus_queries_;
  std::multimap<std::string, std::function<void(bool)>> focus_listeners_;
};

}  // namespace ardevo::testing
