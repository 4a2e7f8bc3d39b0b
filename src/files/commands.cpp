// The files room's commands in the command table.
#include "core/command_table.h"
#include "files/companion_files.h"
#include "files/cursor_preview.h"
#include "files/entry_ops.h"
#include "files/files.h"
#include "files/folder_size.h"
#include "files/listing.h"
#include "files/media_picker.h"
#include "files/messages.h"
#include "files/places.h"
#include "files/playlists.h"
#include "files/text_files.h"
#include "files/zip_extract.h"
#include "platform/folders.h"
#include "shell/shell.h"

namespace ardevo {

namespace msg = files_messages;

namespace {

// The asset-server grant is made for listing->path, the folder the listing reports, not the raw
// argument. A missing showHidden means hidden entries are left out.
CommandResult list_browser_dir_command(const CommandArgs& args, CommandContext& context) {
  auto listing = list_browser_dir(args.text("path"), args.optional_boolean("showHidden").value_or(false));
  if (!listing) return std::unexpected(std::move(listing.error()));
  // The page loads the listed images and videos through the asset server; a
  // refused grant only means those previews fail.
  [[maybe_unused]] auto granted = context.shell.allow_directory(listing->path);
  return listing_to_json(*listing);
}

// The places list is built from the removable volumes mounted at the time of the call.
CommandResult list_browser_places_command(const CommandArgs&, CommandContext&) {
  return places_to_json(list_browser_places(mounted_removable_volumes()));
}

CommandResult get_desktop_path_command(const CommandArgs&, CommandContext&) {
  return command_result(desktop_dir());
}

// The audio and image lists differ only in the MediaKind asked for and the flag given to
// playlist_to_json.
CommandResult list_audio_files_command(const CommandArgs& args, CommandContext&) {
  auto items = list_folder_media(args.text("path"), MediaKind::audio);
  if (!items) return std::unexpected(std::move(items.error()));
  return playlist_to_json(*items, true);
}

CommandResult list_image_files_command(const CommandArgs& args, CommandContext&) {
  auto items = list_folder_media(args.text("path"), MediaKind::image);
  if (!items) return std::unexpected(std::move(items.error()));
  return playlist_to_json(*items, false);
}

// The calling window's label goes to the picker. The result is the picker's error, the chosen
// value as JSON, or JSON null when the inner optional is empty.
CommandResult pick_media_file_command(const CommandArgs&, CommandContext& context) {
  auto chosen = pick_media_file(context.shell, context.origin.window_label);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return *chosen ? nlohmann::json(**chosen) : nlohmann::json(nullptr);
}

// This and the plain handlers below read their text arguments and pass the operation's expected
// result through command_result unchanged.
CommandResult create_fs_dir_command(const CommandArgs& args, CommandContext&) {
  return command_result(create_fs_dir(args.text("parent"), args.text("name")));
}

CommandResult rename_fs_entry_command(const CommandArgs& args, CommandContext&) {
  return command_result(rename_fs_entry(args.text("source"), args.text("newName")));
}

CommandResult move_fs_entry_command(const CommandArgs& args, CommandContext&) {
  return command_result(move_fs_entry(args.text("source"), args.text("destDir")));
}

CommandResult delete_fs_entry_command(const CommandArgs& args, CommandContext&) {
  return command_result(delete_fs_entry(args.text("source")));
}

CommandResult extract_zip_archive_command(const CommandArgs& args, CommandContext&) {
  return command_result(extract_zip_archive(args.text("path")));
}

CommandResult get_dir_total_size_command(const CommandArgs& args, CommandContext&) {
  return command_result(get_dir_total_size(args.text("path")));
}

CommandResult read_text_file_command(const CommandArgs& args, CommandContext&) {
  auto content = read_text_file(args.text("path"));
  if (!content) return std::unexpected(std::move(content.error()));
  return text_file_json(*content);
}

CommandResult write_text_file_command(const CommandArgs& args, CommandContext&) {
  // Encoding and line-break style are chosen by the caller and passed as text to
  // write_text_with_encoding.
  return command_result(write_text_with_encoding(args.text("path"), args.text("contents"),
                                                 args.text("encoding"), args.text("newline")));
}

// A missing sidecar file arrives here as found = false, not as an error, so the page can show an
// empty editor.
CommandResult read_sidecar_text_command(const CommandArgs& args, CommandContext&) {
  auto sidecar = read_sidecar_text(args.text("path"));
  if (!sidecar) return std::unexpected(std::move(sidecar.error()));
  return sidecar_text_json(*sidecar);
}

CommandResult write_sidecar_text_command(const CommandArgs& args, CommandContext&) {
  return command_result(write_sidecar_text(args.text("path"), args.text("contents")));
}

CommandResult open_text_file_command(const CommandArgs& args, CommandContext& context) {
  return command_result(open_text_file(context.shell, args.text("path")));
}

// Temporary notes always go under private_temp_dir, whatever name the page sends in filename.
CommandResult open_temp_text_file_command(const CommandArgs& args, CommandContext& context) {
  return command_result(open_temp_text_file(context.shell, private_temp_dir(),
                                            args.text("contents"), args.text("filename")));
}

CommandResult write_csv_file_command(const CommandArgs& args, CommandContext&) {
  return command_result(write_csv_file(args.text("path"), args.text("contents")));
}

CommandResult read_cursor_png_command(const CommandArgs& args, CommandContext&) {
  return command_result(read_cursor_png(args.text("path")));
}

}  // namespace

// Each string is the name the page calls the command by. Entries with a third argument pair the
// handler with a files message, while the others give only name and handler.
void register_files_commands(CommandRegistry& registry) {
  registry.add("list_browser_dir", list_browser_dir_command, msg::LIST_FOLDER_FAILED);
  registry.add("list_browser_places", list_browser_places_command);
  registry.add("get_desktop_path", get_desktop_path_command);
  registry.add("list_audio_files", list_audio_files_command, msg::LIST_AUDIO_FAILED);
  registry.add("list_image_files", list_image_files_command, msg::LIST_IMAGES_FAILED);
  registry.add("pick_media_file", pick_media_file_command, msg::FILE_SELECTION_FAILED);
  registry.add("create_fs_dir", create_fs_dir_command, msg::CREATE_FOLDER_FAILED);
  registry.add("rename_fs_entry", rename_fs_entry_command, msg::RENAME_FAILED);
  registry.add("move_fs_entry", move_fs_entry_command, msg::MOVE_FAILED);
  registry.add("delete_fs_entry", delete_fs_entry_command, msg::DELETE_FAILED);
  registry.add("extract_zip_archive", extract_zip_archive_command, msg::EXTRACT_ZIP_FAILED);
  registry.add("get_dir_total_size", get_dir_total_size_command, msg::FOLDER_SIZE_FAILED);
  registry.add("read_text_file", read_text_file_command);
  registry.add("write_text_file", write_text_file_command);
  registry.add("read_sidecar_text", read_sidecar_text_command);
  registry.add("write_sidecar_text", write_sidecar_text_command);
  registry.add("open_text_file", open_text_file_command);
  registry.add("open_temp_text_file", open_temp_text_file_command);
  registry.add("write_csv_file", write_csv_file_command);
  registry.add("read_cursor_png", read_cursor_png_command);
}

}  // namespace ardevo
