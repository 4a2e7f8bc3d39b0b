// The 68 commands: name, where they run, and the keys they read in order.
#include "core/command_table.h"

#include <algorithm>
#include <array>

namespace ardevo {
namespace {

using K = ArgKind;

constexpr ArgSpec kOptionalPath[] = {{"path", K::optional_text}};
constexpr ArgSpec kPath[] = {{"path", K::text}};
constexpr ArgSpec kThemeGlass[] = {{"theme", K::text}, {"glass", K::boolean}};
constexpr ArgSpec kUrl[] = {{"url", K::text}};
constexpr ArgSpec kListDir[] = {{"path", K::text}, {"showHidden", K::optional_boolean}};
constexpr ArgSpec kCreateDir[] = {{"parent", K::text}, {"name", K::text}};
constexpr ArgSpec kRename[] = {{"source", K::text}, {"newName", K::text}};
constexpr ArgSpec kMove[] = {{"source", K::text}, {"destDir", K::text}};
constexpr ArgSpec kSource[] = {{"source", K::text}};
constexpr ArgSpec kWriteText[] = {{"path", K::text},
                                  {"contents", K::text},
                                  {"encoding", K::text},
                                  {"newline", K::text}};
constexpr ArgSpec kPathContents[] = {{"path", K::text}, {"contents", K::text}};
constexpr ArgSpec kTempText[] = {{"contents", K::text}, {"filename", K::text}};
constexpr ArgSpec kPlayable[] = {{"path", K::text}, {"audioOnly", K::optional_boolean}};
constexpr ArgSpec kPeaks[] = {{"path", K::text}, {"peakCount", K::u64}};
constexpr ArgSpec kWaveBytes[] = {{"path", K::text}, {"maxBytes", K::u64}};
constexpr ArgSpec kTrim[] = {
    {"input", K::text}, {"output", K::text}, {"start", K::number}, {"end", K::number}};
constexpr ArgSpec kConvert[] = {
    {"input", K::text}, {"output", K::text}, {"format", K::text}, {"quality", K::u32}};
constexpr ArgSpec kSaveImage[] = {{"path", K::text}, {"data", K::byte_list}};
constexpr ArgSpec kTranscript[] = {
    {"input", K::text}, {"language", K::text}, {"device", K::optional_text}};
constexpr ArgSpec kSpeechClip[] = {{"samples", K::number_list}, {"language", K::text}};
constexpr ArgSpec kRoot[] = {{"root", K::optional_text}};
constexpr ArgSpec kInstall[] = {{"source", K::text}, {"root", K::optional_text}};
constexpr ArgSpec kTranslateTexts[] = {
    {"texts", K::text_list}, {"options", K::translate_options}, {"root", K::optional_text}};
constexpr ArgSpec kTranslateWord[] = {
    {"text", K::text}, {"options", K::translate_options}, {"root", K::optional_text}};
constexpr ArgSpec kLiveStart[] = {{"root", K::optional_text}, {"options", K::start_options}};
constexpr ArgSpec kUpscale[] = {
    {"input", K::text}, {"output", K::text}, {"model", K::text}, {"scale", K::u32}};
constexpr ArgSpec kOptionalUrl[] = {{"url", K::optional_text}};
constexpr ArgSpec kControl[] = {{"command", K::json_value}};
constexpr ArgSpec kPayload[] = {{"payload", K::json_value}};
constexpr ArgSpec kWord[] = {{"word", K::text}};
constexpr ArgSpec kWebhook[] = {{"kind", K::text}, {"url", K::text}, {"text", K::text}};

constexpr auto S = RunMode::sync;
constexpr auto A = RunMode::async;

constexpr std::array<CommandSpec, 68> kCommands = {{
    {"take_open_paths", S, {}},
    {"take_window_open_path", S, {}},
    {"open_in_new_window", A, kOptionalPath},
    {"sync_titlebar_color_command", S, kThemeGlass},
    {"open_external_url", S, kUrl},
    {"allow_video", S, kPath},
    {"list_browser_dir", A, kListDir},
    {"list_browser_places", S, {}},
    {"get_desktop_path", S, {}},
    {"list_audio_files", A, kPath},
    {"list_image_files", A, kPath},
    {"pick_media_file", A, {}},
    {"create_fs_dir", A, kCreateDir},
    {"rename_fs_entry", A, kRename},
    {"move_fs_entry", A, kMove},
    {"delete_fs_entry", A, kSource},
    {"extract_zip_archive", A, kPath},
    {"get_dir_total_size", A, kPath},
    {"get_image_thumbnail", A, kPath},
    {"get_video_thumbnail", A, kPath},
    {"get_folder_preview_image", A, kPath},
    {"read_text_file", S, kPath},
    {"write_text_file", S, kWriteText},
    {"read_sidecar_text", S, kPath},
    {"write_sidecar_text", S, kPathContents},
    {"open_text_file", S, kPath},
    {"open_temp_text_file", S, kTempText},
    {"write_csv_file", S, kPathContents},
    {"read_cursor_png", S, kPath},
    {"ensure_ffmpeg", A, {}},
    {"prepare_playable_media", A, kPlayable},
    {"prepare_playable_media_cancel", S, {}},
    {"get_audio_peaks", A, kPeaks},
    {"read_waveform_bytes", A, kWaveBytes},
    {"get_keyframes", A, kPath},
    {"trim_video", A, kTrim},
    {"convert_image_file", A, kConvert},
    {"save_image_file", A, kSaveImage},
    {"save_image_bytes", A, {}},
    {"upload_litterbox", A, {}},
    {"start_transcript", A, kTranscript},
    {"cancel_transcript", S, {}},
    {"check_transcript_ready", A, {}},
    {"recognize_speech_clip", A, kSpeechClip},
    {"live_engine_status", S, kRoot},
    {"live_engine_install", A, kInstall},
    {"live_engine_install_cancel", S, {}},
    {"translate_texts", A, kTranslateTexts},
    {"translate_texts_cancel", S, {}},
    {"translate_word", A, kTranslateWord},
    {"translate_engine_warmup", A, kRoot},
    {"live_translate_start", A, kLiveStart},
    {"live_translate_stop", S, {}},
    {"live_translate_info", S, kRoot},
    {"live_translate_bridge_info", S, {}},
    {"live_translate_open_extension_dir", S, {}},
    {"open_live_translate_window", A, {}},
    {"open_live_subtitle_window", A, {}},
    {"check_upscale_support", S, {}},
    {"prepare_upscale_runtime", A, {}},
    {"start_image_upscale", A, kUpscale},
    {"start_upscale", A, kUpscale},
    {"cancel_upscale", S, {}},
    {"open_youtube_study_window", A, kOptionalUrl},
    {"youtube_study_control", S, kControl},
    {"youtube_study_event", S, kPayload},
    {"lookup_english_word", A, kWord},
    {"post_study_webhook", A, kWebhook},
}};

}  // namespace

std::span<const CommandSpec> command_specs() { return kCommands; }

const CommandSpec* find_command_spec(std::string_view name) {
  auto found = std::find_if(kCommands.begin(), kCommands.end(),
                            [name](const CommandSpec& spec) { return spec.name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace ardevo
