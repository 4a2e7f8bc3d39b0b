// Builds a top-level window with its web view for a WindowSpec.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/window_placement.h"

namespace ardevo::gtk {

// The address a page path loads from: "index.html" -> "app://localhost/index.html";
// a full URL is taken as it is.
std::string page_address(std::string_view page);

// The script run at document start in the application's own pages: the
// in-shell flag with the labels and the asset URL base.
std::string document_start_script(std::string_view asset_base_url, std::string_view window_label,
                                  std::string_view webview_label);

// A web view on the shell's web context, with its own content manager. With
// `share_process_of`, the view's pages run in that view's web process.
WebKitWebView* build_web_view(const ShellEnvironment& environment, std::string_view window_label,
                              std::string_view webview_label,
                              WebKitWebView* share_process_of = nullptr);

// The monitor of a window that has none yet: the primary one, else the
// first; null without a monitor.
GdkMonitor* default_monitor();

// The window's minimum inner size, logical pixels; set_min_size keeps the
// record's spec up to date.
PixelSize minimum_size_of(const WindowSpec& spec);

// The monitor's area less panels and docks, logical pixels.
PixelBox work_area_of(GdkMonitor* monitor);

// A window (not yet shown) holding one web view labelled like the window,
// loading spec.page. `share_process_of` as for build_web_view.
std::unique_ptr<WindowRecord> build_window(const ShellEnvironment& environment,
                                           const WindowSpec& spec,
                                           WebKitWebView* share_process_of = nullptr);

}  // namespace ardevo::gtk
