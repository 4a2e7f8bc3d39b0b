// The files room: file browser listings and places, entry operations, folder
// sizes and ZIP extraction, folder playlists and the media picker, text and
// companion files with their encodings, and cursor previews. Other rooms use
// the media kinds and the name order (media_kind.h), the saves that never
// leave a file half written (file_io.h), the text decoder and the
// folder-creation message below, and the command registration.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "files/media_kind.h"

namespace ardevo {

class CommandRegistry;

// Adds the commands of this room to the table.
void register_files_commands(CommandRegistry& registry);

// Decodes a text file's bytes: a UTF-8 or UTF-16 byte-order mark, else valid
// UTF-8, else code page 932, else UTF-8 with replacement characters. Line
// breaks are left as they are. Never fails.
std::string decode_text_bytes(std::span<const std::uint8_t> bytes);

// "Couldn't create a folder: {e}" in the message language.
std::string folder_create_error(const std::error_code& error);

}  // namespace ardevo
