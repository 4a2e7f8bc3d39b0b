// Every command name the pages may call: where it runs and the keys it reads,
// in order. A name here without a registered handler answers "Command <name>
// not found", as any unknown name does.
#include "core/command_table.h"

#include <algorithm>
#include <array>

namespace ardevo {
namespace {

using K = ArgKind;

// Each array lists the JSON member names a command reads, in the order decode_args checks them;
// the first failing key is the one reported. CommandArgs matches each value to its key by index in
// the same array.
constexpr ArgSpec OPTIONAL_PATH[] = {{"path", K::optional_path}};
constexpr ArgSpec PATH[] = {{"path", K::path}};
constexpr ArgSpec THEME_GLASS[] = {{"theme", K::text}, {"glass", K::boolean}};
constexpr ArgSpec URL[] = {{"url", K::text}};
constexpr ArgSpec LIST_DIR[] = {{"path", K::path}, {"showHidden", K::optional_boolean}};
constexpr ArgSpec CREATE_DIR[] = {{"parent", K::path}, {"name", K::text}};
constexpr ArgSpec RENAME[] = {{"source", K::path}, {"newName", K::text}};
constexpr ArgSpec MOVE[] = {{"source", K::path}, {"destDir", K::path}};
constexpr ArgSpec SOURCE[] = {{"source", K::path}};
// All four keys are required text; encoding and newline cannot be omitted.
constexpr ArgSpec WRITE_TEXT[] = {{"path", K::path},
                                  {"contents", K::text},
                                  {"encoding", K::text},
                                  {"newline", K::text}};
constexpr ArgSpec PATH_CONTENTS[] = {{"path", K::path}, {"contents", K::text}};
constexpr ArgSpec TEMP_TEXT[] = {{"contents", K::text}, {"filename", K::path}};
constexpr ArgSpec PLAYABLE[] = {{"path", K::path}, {"audioOnly", K::boolean}};
// peakCount and maxBytes accept integers from 0 to the largest u64. Floats and negative numbers
// are refused.
constexpr ArgSpec PEAKS[] = {{"path", K::path}, {"peakCount", K::u64}};
constexpr ArgSpec WAVE_BYTES[] = {{"path", K::path}, {"maxBytes", K::u64}};
// start and end take any JSON number, integers included, and read as doubles.
constexpr ArgSpec TRIM[] = {
    {"input", K::path}, {"output", K::path}, {"start", K::number}, {"end", K::number}};
constexpr ArgSpec CONVERT[] = {
    {"input", K::path}, {"output", K::path}, {"format", K::text}, {"quality", K::u32}};
// data must be a JSON array of integers from 0 to 255, not a bytes payload; a bytes payload fails
// on the key path.
constexpr ArgSpec SAVE_IMAGE[] = {{"path", K::path}, {"data", K::byte_list}};
constexpr ArgSpec TRANSCRIPT[] = {
    {"input", K::path}, {"language", K::text}, {"device", K::optional_text}};
constexpr ArgSpec SPEECH_CLIP[] = {{"samples", K::number_list}, {"language", K::text}};
constexpr ArgSpec ROOT[] = {{"root", K::optional_path}};
constexpr ArgSpec INSTALL[] = {{"source", K::text}, {"root", K::optional_path}};
// options is decoded by the reader registered for translate_options. It may be omitted or null,
// and any key repeated inside it is refused.
constexpr ArgSpec TRANSLATE_TEXTS[] = {
    {"texts", K::text_list}, {"options", K::translate_options}, {"root", K::optional_path}};
constexpr ArgSpec TRANSLATE_WORD[] = {
    {"text", K::text}, {"options", K::translate_options}, {"root", K::optional_path}};
// options here uses the start_options reader and follows the same rules as the translate options.
constexpr ArgSpec LIVE_START[] = {{"root", K::optional_path}, {"options", K::start_options}};
constexpr ArgSpec UPSCALE[] = {
    {"input", K::path}, {"output", K::path}, {"model", K::text}, {"scale", K::u32}};
constexpr ArgSpec OPTIONAL_URL[] = {{"url", K::optional_text}};
// The JSON value is passed through unchecked, null included.
constexpr ArgSpec CONTROL[] = {{"command", K::json_value}};
constexpr ArgSpec PAYLOAD[] = {{"payload", K::json_value}};
constexpr ArgSpec WORD[] = {{"word", K::text}};
// All three keys are required text.
constexpr ArgSpec WEBHOOK[] = {{"kind", K::text}, {"url", K::text}, {"text", K::text}};

// S commands decode and run on the thread that dispatches them. A commands decode on a task worker
// and then run on the blocking pool.
constexpr auto S = RunMode::sync;
constexpr auto A = RunMode::async;

// The declared size, 68, equals the number of entries. Names must be unique, since
// find_command_spec returns the first match. Entries with {} declare no keys, so their body is
// never parsed; for example, save_image_bytes and upload_litterbox can receive a bytes payload
// through raw_body().
constexpr std::array<CommandSpec, 68> COMMANDS = {{
    {"take_open_paths", S, {}},
    {"take_window_open_path", S, {}},
    {"open_in_new_window", A, OPTIONAL_PATH},
    {"sync_titlebar_color_command", S, THEME_GLASS},
    {"open_external_url", S, URL},
    {"allow_video", S, PATH},
    {"list_browser_dir", A, LIST_DIR},
    {"list_browser_places", S, {}},
    {"get_desktop_path", S, {}},
    {"list_audio_files", A, PATH},
    {"list_image_files", A, PATH},
    {"pick_media_file", A, {}},
    {"create_fs_dir", A, CREATE_DIR},
    {"rename_fs_entry", A, RENAME},
    {"move_fs_entry", A, MOVE},
    {"delete_fs_entry", A, SOURCE},
    {"extract_zip_archive", A, PATH},
    {"get_dir_total_size", A, PATH},
    {"get_image_thumbnail", A, PATH},
    {"get_video_thumbnail", A, PATH},
    {"get_folder_preview_image", A, PATH},
    {"read_text_file", S, PATH},
    {"write_text_file", S, WRITE_TEXT},
    {"read_sidecar_text", S, PATH},
    {"write_sidecar_text", S, PATH_CONTENTS},
    {"open_text_file", S, PATH},
    {"open_temp_text_file", S, TEMP_TEXT},
    {"write_csv_file", S, PATH_CONTENTS},
    {"read_cursor_png", S, PATH},
    {"ensure_ffmpeg", A, {}},
    {"prepare_playable_media", A, PLAYABLE},
    {"prepare_playable_media_cancel", S, {}},
    {"get_audio_peaks", A, PEAKS},
    {"read_waveform_bytes", A, WAVE_BYTES},
    {"get_keyframes", A, PATH},
    {"trim_video", A, TRIM},
    {"convert_image_file", A, CONVERT},
    {"save_image_file", A, SAVE_IMAGE},
    {"save_image_bytes", A, {}},
    {"upload_litterbox", A, {}},
    {"start_transcript", A, TRANSCRIPT},
    {"cancel_transcript", S, {}},
    {"check_transcript_ready", A, {}},
    {"recognize_speech_clip", A, SPEECH_CLIP},
    {"live_engine_status", S, ROOT},
    {"live_engine_install", A, INSTALL},
    {"live_engine_install_cancel", S, {}},
    {"translate_texts", A, TRANSLATE_TEXTS},
    {"translate_texts_cancel", S, {}},
    {"translate_word", A, TRANSLATE_WORD},
    {"translate_engine_warmup", A, ROOT},
    {"live_translate_start", A, LIVE_START},
    {"live_translate_stop", S, {}},
    {"live_translate_info", S, ROOT},
    {"live_translate_bridge_info", S, {}},
    {"live_translate_open_extension_dir", S, {}},
    {"open_live_translate_window", A, {}},
    {"open_live_subtitle_window", A, {}},
    {"check_upscale_support", S, {}},
    {"prepare_upscale_runtime", A, {}},
    {"start_image_upscale", A, UPSCALE},
    {"start_upscale", A, UPSCALE},
    {"cancel_upscale", S, {}},
    {"open_youtube_study_window", A, OPTIONAL_URL},
    {"youtube_study_control", S, CONTROL},
    {"youtube_study_event", S, PAYLOAD},
    {"lookup_english_word", A, WORD},
    {"post_study_webhook", A, WEBHOOK},
}};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const CommandSpec> command_specs() { return COMMANDS; }

// A linear, case-sensitive exact match. The returned pointer stays valid for the program's
// lifetime; CommandRegistry stores it and compares entries by this pointer.
const CommandSpec* find_command_spec(std::string_view name) {
  auto found = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                            [name](const CommandSpec& spec) { return spec.name == name; });
  return found == COMMANDS.end() ? nullptr : &*found;
}

}  // namespace ardevo
