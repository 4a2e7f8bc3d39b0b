// Every failure message of the media tools, in the language the user
// interface uses. {e}-style causes are passed in unchanged.
#pragma once

#include <string>
#include <string_view>

namespace ardevo::media_text {

// Waveform data.
std::string invalid_waveform_resolution();
std::string invalid_waveform_size_limit();
std::string audio_file_not_found();
std::string waveform_start_failed(std::string_view cause);
std::string waveform_output_missing();
std::string waveform_read_failed(std::string_view cause);
std::string waveform_analysis_failed();
std::string waveform_task_failed(std::string_view cause);
std::string audio_check_failed(std::string_view cause);
std::string waveform_file_too_large();
std::string audio_read_failed(std::string_view cause);
std::string waveform_read_task_failed(std::string_view cause);

// Keyframes and trimming.
std::string video_file_not_found();
std::string ffmpeg_not_found();
std::string keyframe_start_failed(std::string_view cause);
std::string keyframes_unreadable();
std::string keyframes_unreadable(std::string_view cause);
std::string keyframe_task_failed(std::string_view cause);
std::string input_video_not_found();
std::string invalid_trim_range();
std::string output_folder_not_found();
std::string trim_output_is_input();
std::string trim_start_failed(std::string_view cause);
std::string trim_failed(std::string_view cause);
std::string output_not_created();
std::string trim_task_failed(std::string_view cause);

// Image conversion and saving.
std::string source_image_not_found();
std::string source_kind_not_convertible();
std::string unsupported_format();
std::string save_folder_not_found();
std::string conversion_output_is_source();
std::string image_conversion_start_failed(std::string_view cause);
std::string image_conversion_failed(std::string_view cause);
std::string image_conversion_task_failed(std::string_view cause);
std::string invalid_image_data_format();
std::string no_save_location();
std::string image_data_empty();
std::string image_save_failed(std::string_view cause);
std::string image_save_task_failed(std::string_view cause);

// Image search upload.
std::string upload_body_not_raw();
std::string upload_image_too_large();
std::string upload_part_failed(std::string_view cause);
std::string http_client_failed(std::string_view cause);
std::string upload_request_failed(std::string_view cause);
std::string upload_response_unreadable(std::string_view cause);
std::string upload_rejected(std::string_view status, std::string_view body);

// The system's text for an error number: "<text> (os error <n>)".
std::string os_error(int error_number);

// The cause given when a tool ran past its time limit and was stopped.
std::string tool_time_limit(std::string_view tool, int minutes);

}  // namespace ardevo::media_text
