// Every message of the thumbnails, Japanese and English, in one place.
#pragma once

#include "files/messages.h"

namespace ardevo::thumbnail_messages {

using files_messages::Message;
using files_messages::os_error_text;
using files_messages::text;

// Each message holds the Japanese text first and the English second. Callers pass it to text,
// either alone or with a cause string such as os_error_text's.
inline constexpr Message IMAGE_NOT_FOUND{"画像ファイルが見つかりません", "Image file not found"};
inline constexpr Message FORMAT_NOT_THUMBNAILED{"この画像形式のサムネイルは作れません", "This image format can't be thumbnailed"};
// Given with the OS error text when a file's stamp can't be read, as make_video_thumbnail does.
inline constexpr Message CANNOT_READ_FILE_INFO{"ファイル情報を読めません", "Couldn't read file information"};
inline constexpr Message CANNOT_GET_CACHE_FOLDER{"キャッシュフォルダを取得できません", "Couldn't get the cache folder"};
inline constexpr Message CANNOT_CREATE_CACHE_FOLDER{"キャッシュフォルダを作成できません", "Couldn't create the cache folder"};
inline constexpr Message CANNOT_OPEN_IMAGE{"画像を開けません", "Couldn't open the image"};
inline constexpr Message CANNOT_DETECT_FORMAT{"画像形式を判定できません", "Couldn't detect the image format"};
inline constexpr Message CANNOT_READ_IMAGE{"画像を読み込めません", "Couldn't read the image"};
// Also answered, with the OS error text, when a grabbed frame can't be renamed over its cache
// name.
inline constexpr Message CANNOT_WRITE_THUMBNAIL{"サムネイルを書き出せません", "Couldn't write the thumbnail"};
inline constexpr Message THUMBNAIL_TASK_FAILED{"サムネイル生成タスクに失敗しました", "Thumbnail task failed"};
// Answered for any path that isn't an existing regular file.
inline constexpr Message VIDEO_NOT_FOUND{"動画ファイルが見つかりません", "Video file not found"};
// For a regular file whose extension is missing or isn't a video extension.
inline constexpr Message NOT_A_VIDEO{"動画ファイルではありません", "Not a video file"};

}  // namespace ardevo::thumbnail_messages
