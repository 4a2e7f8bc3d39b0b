/*
 * Computes a window's title-bar appearance from a (theme, glass) pair, records the last pair in
 * one process-wide slot and hands the appearance to a backend. Titlebars ties these together:
 * applying stores the pair first and then calls the backend. A focus watcher reapplies on each
 * focus loss while glass is on, once at once and once after a delay, and the delayed step checks
 * glass again. The shell backend forwards only the light or dark scheme to the main thread and
 * runs delayed work on detached threads.
 */
#include "app/titlebar.h"

#include <system_error>
#include <thread>

#include "app/shell_messages.h"
#include "core/command_table.h"

namespace ardevo {

bool is_light_titlebar_theme(std::string_view theme) { return theme == "light"; }

TitlebarColors titlebar_colors(std::string_view theme, bool glass) {
  const bool light = is_light_titlebar_theme(theme);
  // Glass clears both caption and border; ("light", false) gives white, white, black text, and
  // ("dark", true) gives none, none, white text.
  const std::uint32_t frame =
      glass ? TITLEBAR_COLOR_NONE : (light ? TITLEBAR_COLOR_WHITE : TITLEBAR_COLOR_BLACK);
  return {frame, frame, light ? TITLEBAR_COLOR_BLACK : TITLEBAR_COLOR_WHITE};
}

AccentPolicy titlebar_accent_policy(std::string_view theme, bool glass) {
  // Without glass the policy keeps every default: accent disabled and zero tint.
  if (!glass) return {};
  // Half-transparent white over light pages, half-transparent black otherwise.
  const std::uint32_t tint = is_light_titlebar_theme(theme) ? 0x80FFFFFF : 0x80000000;
  return {ACCENT_STATE_ACRYLIC_BLUR, 0, tint, 0};
}

TitlebarAppearance titlebar_appearance(std::string_view theme, bool glass) {
  // The backdrop is the same NONE value whether glass is on or off.
  return {is_light_titlebar_theme(theme) ? TitlebarTheme::light : TitlebarTheme::dark,
          titlebar_colors(theme, glass), TITLEBAR_BACKDROP_NONE,
          titlebar_accent_policy(theme, glass)};
}

void TitlebarThemeSlot::store(std::string_view theme, bool glass) {
  // Both store and load lock, so a focus-loss read sees theme and glass from a single store, never
  // one half old.
  std::scoped_lock guard(lock_);
  record_.theme.assign(theme);
  record_.glass = glass;
}

TitlebarThemeRecord TitlebarThemeSlot::load() const {
  std::scoped_lock guard(lock_);
  return record_;
}

bool TitlebarThemeSlot::glass() const {
  std::scoped_lock guard(lock_);
  return record_.glass;
}

TitlebarThemeSlot TITLEBAR_THEME;

namespace {

class ShellTitlebarBackend final : public TitlebarBackend {
 public:
  explicit ShellTitlebarBackend(Shell& shell) : shell_(shell) {}

  void apply(const std::string& window_label, const TitlebarAppearance& appearance) override {
    Shell& shell = shell_;
    // The label is copied and only the scheme is captured, because the task runs later on the main
    // thread, after the caller's references may be gone.
    shell.run_on_main([&shell, window_label, scheme = appearance.scheme] {
      shell.set_titlebar_theme(window_label, scheme);
    });
  }

  void watch_focus(const std::string& window_label,
                   std::function<void(bool focused)> listener) override {
    Shell& shell = shell_;
    // The listener is moved into the main-thread task, which registers it with the shell there.
    shell.run_on_main([&shell, window_label, listener = std::move(listener)] {
      shell.watch_window_focus(window_label, listener);
    });
  }

  void run_later(std::chrono::milliseconds delay, std::function<void()> work) override {
    // Starting a std::thread throws std::system_error when it cannot start; catching it means only
    // the delayed reapply is lost. The thread is detached, so nothing waits for it.
    try {
      std::thread([delay, work = std::move(work)] {
        std::this_thread::sleep_for(delay);
        work();
      }).detach();
    } catch (const std::system_error&) {
      // Without a thread only the immediate application happens.
    }
  }

 private:
  Shell& shell_;  // the shell lives as long as the process
};

}  // namespace

std::shared_ptr<TitlebarBackend> shell_titlebar_backend(Shell& shell) {
  // Each call creates a new backend; it holds nothing but the shell reference.
  return std::make_shared<ShellTitlebarBackend>(shell);
}

// record_ is a pointer so that copies of Titlebars (self = *this) share one slot; the slot must
// outlive every copy, including those held by focus listeners and delayed work.
Titlebars::Titlebars(std::shared_ptr<TitlebarBackend> backend, TitlebarThemeSlot& record)
    : backend_(std::move(backend)), record_(&record) {}

void Titlebars::apply_titlebar_theme(const std::string& window_label, std::string_view theme,
                                     bool glass) const {
  // The pair is stored before applying, so even when the backend fails silently a later focus loss
  // reapplies the recorded pair.
  record_->store(theme, glass);
  backend_->apply(window_label, titlebar_appearance(theme, glass));
}

void Titlebars::watch_titlebar_focus(const std::string& window_label) const {
  // Capturing self by value copies the backend shared_ptr, keeping the backend alive for as long
  // as the listener is.
  backend_->watch_focus(window_label, [self = *this, window_label](bool focused) {
    self.on_focus_change(window_label, focused);
  });
}

void Titlebars::on_focus_change(const std::string& window_label, bool focused) const {
  // Only focus loss acts; gaining focus changes nothing.
  if (focused) return;
  const TitlebarThemeRecord recorded = record_->load();
  if (!recorded.glass) return;
  // The record is shared by all windows, so a focus loss applies the last pair set on any window,
  // and storing it again leaves the record unchanged.
  apply_titlebar_theme(window_label, recorded.theme, true);
  // The theme is copied now; only glass is read again when the delay is over.
  backend_->run_later(TITLEBAR_REAPPLY_DELAY, [self = *this, window_label, theme = recorded.theme] {
    self.reapply_titlebar_later(window_label, theme);
  });
}

void Titlebars::reapply_titlebar_later(const std::string& window_label,
                                       const std::string& theme) const {
  // Glass is read fresh: if the page switched glass off during the 120 ms delay, nothing is
  // applied.
  if (record_->glass()) apply_titlebar_theme(window_label, theme, true);
}

void apply_titlebar_theme(Shell& shell, std::string_view window_label, std::string_view theme,
                          bool glass) {
  // Each call builds a temporary Titlebars with a new backend; state persists only in
  // TITLEBAR_THEME.
  Titlebars(shell_titlebar_backend(shell), TITLEBAR_THEME)
      .apply_titlebar_theme(std::string(window_label), theme, glass);
}

void watch_titlebar_focus(Shell& shell, std::string_view window_label) {
  Titlebars(shell_titlebar_backend(shell), TITLEBAR_THEME)
      .watch_titlebar_focus(std::string(window_label));
}

void register_titlebar_commands(CommandRegistry& registry) {
  registry.add("sync_titlebar_color_command",
               [](const CommandArgs& args, CommandContext& context) -> CommandResult {
                 const std::string& window_label = context.origin.window_label;
                 // An empty origin label counts as an unknown calling window; on success the
                 // command answers JSON null.
                 if (window_label.empty()) {
                   return std::unexpected(std::string(shell_messages::CALLING_WINDOW_NOT_FOUND));
                 }
                 apply_titlebar_theme(context.shell, window_label, args.text("theme"),
                                      args.boolean("glass"));
                 return nlohmann::json(nullptr);
               });
}

}  // namespace ardevo
