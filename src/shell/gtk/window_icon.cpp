/*
 * Looks up the icon's PNG bytes in a GResource built into the executable, decodes them into a
 * pixbuf through a memory stream, and hands the result on. load_app_icon does the decoding;
 * set_default_window_icon calls it and gives the pixbuf to GTK as the default for windows that
 * have no icon of their own. Each GLib failure turns into an error string, not a null handle.
 */
#include "shell/gtk/window_icon.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/gtk/app_icon_resource.h"

namespace ardevo::gtk {
namespace {

constexpr const char* kIconPath = "/com/tovaro/velparo/free/icons/128x128.png";

// Takes ownership of the GError so it is freed on return. A null error, which GLib may leave when
// a call fails without setting one, reads as "unknown error".
std::string error_text(GError* raw_error) {
  GErrorPtr error(raw_error);
  return error ? std::string(error->message) : std::string("unknown error");
}

}  // namespace

std::expected<GObjectPtr<GdkPixbuf>, std::string> load_app_icon() {
  GError* raw_error = nullptr;
  GBytesPtr bytes(g_resource_lookup_data(ardevo_app_icon_get_resource(), kIconPath,
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, &raw_error));
  // On failure the lookup fills raw_error, and error_text frees it.
  if (!bytes) return std::unexpected(error_text(raw_error));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
  // raw_error is still null here because the lookup succeeded, so GLib may fill it again. The
  // stream handle keeps the bytes alive while the pixbuf reads them.
  auto icon = adopt_ref(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &raw_error));
  if (!icon) return std::unexpected(error_text(raw_error));
  return icon;
}

std::expected<void, std::string> set_default_window_icon() {
  auto icon = load_app_icon();
  if (!icon) return std::unexpected(icon.error());
  // GTK keeps its own reference.
  gtk_window_set_default_icon(icon->get());
  return {};
}

}  // namespace ardevo::gtk
