// The GIO volume monitor's view of mounted removable volumes.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "files/places.h"

namespace ardevo {

namespace {

// Deleter for GIO objects held in GObjectPtr; it skips null, so a getter that returns no object
// leaves nothing to release.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

// Takes ownership of a g_malloc'd string, frees it, and answers an empty string for null, so GIO
// getters that may return nothing can be used directly.
std::string take(gchar* text) {
  GString_ owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

// Letters, digits, "-" and "_" only, so the id is safe anywhere a page uses it.
std::string id_token(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

std::string basename_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A mount counts only when it has a drive and either the drive or its media is removable; a mount
// without a drive is left out.
bool on_removable_drive(GMount* mount) {
  GObjectPtr<GDrive> drive(g_mount_get_drive(mount));
  return drive && (g_drive_is_removable(drive.get()) || g_drive_is_media_removable(drive.get()));
}

}  // namespace

std::vector<RemovableVolume> mounted_removable_volumes() {
  std::vector<RemovableVolume> volumes;
  GObjectPtr<GVolumeMonitor> monitor(g_volume_monitor_get());
  if (!monitor) return volumes;
  GList* mounts = g_volume_monitor_get_mounts(monitor.get());
  for (GList* item = mounts; item != nullptr; item = item->next) {
    // Each mount in the list carries a reference for the caller; wrapping it releases that
    // reference at the end of every iteration, continue included, while g_list_free below frees
    // only the list cells.
    GObjectPtr<GMount> mount(G_MOUNT(item->data));
    if (g_mount_is_shadowed(mount.get()) || !on_removable_drive(mount.get())) continue;
    GObjectPtr<GFile> root(g_mount_get_root(mount.get()));
    const std::string root_path = root ? take(g_file_get_path(root.get())) : std::string();
    if (root_path.empty()) continue;

    GObjectPtr<GVolume> volume(g_mount_get_volume(mount.get()));
    std::string device;
    std::string uuid = take(g_mount_get_uuid(mount.get()));
    if (volume) {
      device = basename_of(take(g_volume_get_identifier(volume.get(), G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE)));
      if (uuid.empty()) uuid = take(g_volume_get_uuid(volume.get()));
    }
    // Id preference: mount UUID, then volume UUID, then device name such as "sdb1", then the root
    // folder's last part; a root "/media/u/My Stick" with neither UUID nor device gives "My_Stick"
    // after id_token.
    std::string token = !uuid.empty() ? uuid : !device.empty() ? device : basename_of(root_path);
    volumes.push_back({id_token(token), take(g_mount_get_name(mount.get())), device, root_path});
  }
  g_list_free(mounts);
  return volumes;
}

}  // namespace ardevo
