// Where the program keeps its files on Linux. Every root is read from the
// environment when asked, so tests point them at temporary folders.
#pragma once

#include <filesystem>
#include <optional>

namespace ardevo {

// The folder of the running executable: files shipped with the program lie
// beside it. None when /proc cannot say.
std::optional<std::filesystem::path> executable_folder();

// $HOME, else the password database's home folder, else "/".
std::filesystem::path home_folder();

// $XDG_DATA_HOME, else ~/.local/share. Stands for both the local and the
// roaming application-data folders; their sub-folder names keep them apart.
std::filesystem::path user_data_dir();

// user_data_dir() / "com.tovaro.velparo": ffmpeg and the live-translate engines.
std::filesystem::path runtime_tools_dir();
// user_data_dir() / "com.tovaro.velparo.free": whisper, realesrgan, engine logs.
std::filesystem::path app_data_dir();
// $XDG_CACHE_HOME (else ~/.cache) / "com.tovaro.velparo.free": the caches
// "folder-thumbs", "video-thumbs" and "playable".
std::filesystem::path app_cache_dir();
// $XDG_CONFIG_HOME (else ~/.config) / "com.tovaro.velparo.free": the caption
// bridge's token.
std::filesystem::path app_config_dir();
// app_data_dir() / "webview": the web views' persistent storage.
std::filesystem::path webview_data_dir();
// A private 0700 folder under $XDG_RUNTIME_DIR (else the temporary folder),
// created on first use; for temporary files the user opens.
std::filesystem::path private_temp_dir();

// XDG user directories (Desktop, Downloads, ...), present only when they exist.
enum class KnownFolder { desktop, downloads, documents, pictures, music, videos };
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace ardevo
