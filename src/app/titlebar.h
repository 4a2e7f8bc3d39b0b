// Title-bar appearance: keeps every window's frame in step with the theme and
// glass switch the pages choose. The colours and the accent policy are pure
// functions of (theme, glass); a backend shows what its window system can of
// them. On GTK that is the dark or light preference: undecorated windows have
// no caption, and there is no caption colour, border colour, system backdrop
// or accent policy to set.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace ardevo {

class CommandRegistry;

// Colour references, 0x00BBGGRR.
inline constexpr std::uint32_t TITLEBAR_COLOR_WHITE = 0x00FFFFFF;
inline constexpr std::uint32_t TITLEBAR_COLOR_BLACK = 0x00000000;
// No colour: the window system draws no caption or border colour.
inline constexpr std::uint32_t TITLEBAR_COLOR_NONE = 0xFFFFFFFE;

inline constexpr std::uint32_t ACCENT_STATE_DISABLED = 0;
inline constexpr std::uint32_t ACCENT_STATE_ACRYLIC_BLUR = 4;
// System backdrop type "none", written for glass on and off alike.
inline constexpr std::uint32_t TITLEBAR_BACKDROP_NONE = 1;

struct AccentPolicy {
  std::uint32_t accent_state = ACCENT_STATE_DISABLED;
  std::uint32_t accent_flags = 0;
  std::uint32_t gradient_color = 0;  // 0xAABBGGRR
  std::uint32_t animation_id = 0;
  friend bool operator==(const AccentPolicy&, const AccentPolicy&) = default;
};

struct TitlebarColors {
  std::uint32_t caption = TITLEBAR_COLOR_BLACK;
  std::uint32_t border = TITLEBAR_COLOR_BLACK;
  std::uint32_t text = TITLEBAR_COLOR_WHITE;
  friend bool operator==(const TitlebarColors&, const TitlebarColors&) = default;
};

// Everything one application of (theme, glass) writes to a window.
struct TitlebarAppearance {
  TitlebarTheme scheme = TitlebarTheme::dark;
  TitlebarColors colors;
  std::uint32_t backdrop_type = TITLEBAR_BACKDROP_NONE;
  AccentPolicy accent;
  friend bool operator==(const TitlebarAppearance&, const TitlebarAppearance&) = default;
};

// Only the exact text "light" is the light theme; every other text, the
// empty one included, is dark.
bool is_light_titlebar_theme(std::string_view theme);
TitlebarColors titlebar_colors(std::string_view theme, bool glass);
AccentPolicy titlebar_accent_policy(std::string_view theme, bool glass);
TitlebarAppearance titlebar_appearance(std::string_view theme, bool glass);

// The last (theme, glass) applied to any window, one pair for all windows.
struct TitlebarThemeRecord {
  std::string theme;
  bool glass = false;
};

class TitlebarThemeSlot {
 public:
  void store(std::string_view theme, bool glass);
  TitlebarThemeRecord load() const;
  bool glass() const;

 private:
  mutable std::mutex lock_;
  TitlebarThemeRecord record_;
};

// The process-wide record. Starts with an empty theme and glass off.
extern TitlebarThemeSlot TITLEBAR_THEME;

// What a window system does with title bars.
class TitlebarBackend {
 public:
  virtual ~TitlebarBackend() = default;
  // Shows the appearance on the window. Any thread; failures are silent.
  virtual void apply(const std::string& window_label, const TitlebarAppearance& appearance) = 0;
  // Calls `listener` with the window's focus changes for as long as it lives.
  virtual void watch_focus(const std::string& window_label,
                           std::function<void(bool focused)> listener) = 0;
  // Runs `work` once after `delay` on a thread of its own; nobody waits.
  virtual void run_later(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// The backend on the desktop shell: the light or dark preference through
// Shell::set_titlebar_theme on the main thread.
std::shared_ptr<TitlebarBackend> shell_titlebar_backend(Shell& shell);

// How long after a focus loss a glass window's title bar is applied again.
inline constexpr std::chrono::milliseconds TITLEBAR_REAPPLY_DELAY{120};

// Applies appearances through one backend and keeps them in one record.
class Titlebars {
 public:
  Titlebars(std::shared_ptr<TitlebarBackend> backend, TitlebarThemeSlot& record);

  // Records the pair, then applies it to the window. Any thread.
  void apply_titlebar_theme(const std::string& window_label, std::string_view theme,
                            bool glass) const;
  // On every focus loss while glass is on, applies the recorded theme with
  // glass at once and again after TITLEBAR_REAPPLY_DELAY.
  void watch_titlebar_focus(const std::string& window_label) const;
  // The delayed step: applies `theme` with glass if glass is still on.
  void reapply_titlebar_later(const std::string& window_label, const std::string& theme) const;

 private:
  void on_focus_change(const std::string& window_label, bool focused) const;

  std::shared_ptr<TitlebarBackend> backend_;
  TitlebarThemeSlot* record_;
};

// The shell's forms, on TITLEBAR_THEME and the shell's backend.
void apply_titlebar_theme(Shell& shell, std::string_view window_label, std::string_view theme,
                          bool glass);
void watch_titlebar_focus(Shell& shell, std::string_view window_label);

// sync_titlebar_color_command.
void register_titlebar_commands(CommandRegistry& registry);

}  // namespace ardevo
