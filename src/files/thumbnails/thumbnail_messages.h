// Every message of the thumbnails, English and Japanese, in one place.
#pragma once

#include "files/messages.h"

namespace ardevo::thumbnail_messages {

using files_messages::MessagePair;
using files_messages::os_error_text;
using files_messages::text;

inline constexpr MessagePair IMAGE_NOT_FOUND{"Image file not found", "画像ファイルが見つかりません"};
inline constexpr MessagePair FORMAT_NOT_THUMBNAILED{"This image format can't be thumbnailed", "この画像形式のサムネイルは作れません"};
inline constexpr MessagePair CANNOT_READ_FILE_INFO{"Couldn't read file information", "ファイル情報を読めません"};
inline constexpr MessagePair CANNOT_GET_CACHE_FOLDER{"Couldn't get the cache folder", "キャッシュフォルダを取得できません"};
inline constexpr MessagePair CANNOT_CREATE_CACHE_FOLDER{"Couldn't create the cache folder", "キャッシュフォルダを作成できません"};
inline constexpr MessagePair CANNOT_OPEN_IMAGE{"Couldn't open the image", "画像を開けません"};
inline constexpr MessagePair CANNOT_DETECT_FORMAT{"Couldn't detect the image format", "画像形式を判定できません"};
inline constexpr MessagePair CANNOT_READ_IMAGE{"Couldn't read the image", "画像を読み込めません"};
inline constexpr MessagePair CANNOT_WRITE_THUMBNAIL{"Couldn't write the thumbnail", "サムネイルを書き出せません"};
inline constexpr MessagePair THUMBNAIL_TASK_FAILED{"Thumbnail task failed", "サムネイル生成タスクに失敗しました"};
inline constexpr MessagePair VIDEO_NOT_FOUND{"Video file not found", "動画ファイルが見つかりません"};
inline constexpr MessagePair NOT_A_VIDEO{"Not a video file", "動画ファイルではありません"};

}  // namespace ardevo::thumbnail_messages
