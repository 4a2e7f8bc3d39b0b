// Every message of the upscale room, in the language the back end speaks.
// Texts that end in ": " take the failed operation's description after them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace ardevo::upscale_text {

// Admission and models.
std::string no_gpu();
// Refusal used when a transcription is running. The text is fixed and takes no cause.
std::string transcription_running();
std::string unsupported_model();
std::string x4plus_scale_only();
// Fixed wording naming 2, 3 and 4 as the accepted scales. The text itself checks nothing.
std::string animevideov3_scales_only();
std::string already_running();
std::string canceled();
std::string state_missing();  // "state", English in both languages
std::string internal_state_missing();

// Runtime provisioning.
std::string app_data_unavailable(std::string_view cause);
// This and the following provisioning texts that take a `cause` append it after the paired prefix.
std::string runtime_folder_failed(std::string_view cause);
std::string downloading_engine();
std::string downloading_label();
std::string download_folder_failed(std::string_view cause);
std::string http_client_failed(std::string_view cause);
std::string download_failed(std::string_view cause);
std::string file_create_failed(std::string_view cause);
std::string download_failed_partway(std::string_view cause);
// Both arguments are byte counts. They appear unscaled in each language and are nested under the
// "failed partway" prefix.
std::string download_ended_early(std::uint64_t received, std::uint64_t total);
std::string download_digest_mismatch();
// `limit` is in bytes but shown in whole MiB, truncated.
std::string download_too_large(std::uint64_t limit);
std::string write_failed(std::string_view cause);
std::string zip_open_failed(std::string_view cause);
std::string zip_read_failed(std::string_view cause);
std::string zip_entry_unreadable(std::string_view cause);
std::string folder_create_failed(std::string_view cause);
std::string extracted_file_create_failed(std::string_view cause);
std::string extraction_failed(std::string_view cause);
std::string install_executable_failed(std::string_view cause);
std::string engine_extract_failed();
// `name` is the missing model file's name, placed after the paired prefix.
std::string model_file_missing(std::string_view name);

// Watched runs.
std::string log_create_failed(std::string_view cause);
std::string lock_failed();
std::string process_not_found();
std::string wait_failed(std::string_view cause);
// `detail` is appended unchanged after the prefix.
std::string external_process_failed(std::string_view detail);
std::string upscaling_with_ai();
std::string save_folder_failed(std::string_view cause);
std::string image_engine_start_failed(std::string_view cause);
std::string image_result_missing();
std::string image_result_unreadable(std::string_view cause);
std::string image_result_save_failed(std::string_view cause);

// Image job.
std::string preparing();
std::string preparing_image();
std::string ai_upscale_finished();
std::string ffmpeg_task_failed(std::string_view cause);
std::string source_image_missing();
std::string temp_folder_failed(std::string_view cause);
std::string image_prepare_start_failed(std::string_view cause);
// Receives FFmpeg's own error text rather than a system error description.
std::string image_prepare_failed(std::string_view ffmpeg_error);
std::string image_prepare_task_failed(std::string_view cause);
std::string ai_upscale_task_failed(std::string_view cause);

// Video job.
std::string extracting_frames(std::uint64_t count);
// Progress as "done/total" after the pair. Neither count is checked against the other.
std::string upscaling_frames(std::uint64_t done, std::uint64_t total);
std::string joining_video();
std::string upscale_finished();
std::string extract_start_failed(std::string_view cause);
std::string no_frames_extracted();
std::string extract_task_failed(std::string_view cause);
std::string output_folder_failed(std::string_view cause);
std::string upscale_start_failed(std::string_view cause);
std::string upscale_result_empty();
// The argument order is written, then total. The two languages print them in opposite orders.
std::string upscale_frames_missing(std::uint64_t written, std::uint64_t total);
std::string upscale_task_failed(std::string_view cause);
std::string join_start_failed(std::string_view cause);
std::string output_not_created();
std::string join_task_failed(std::string_view cause);
std::string source_video_missing();
std::string source_not_a_video();
std::string output_extension_unknown();
std::string output_is_source();
// Both arguments are in bytes and are shown as GiB rounded to one decimal.
std::string not_enough_space(std::uint64_t needed, std::uint64_t free);


}  // namespace ardevo::upscale_text
