// The failure messages of playable media preparation, Japanese and English.
#pragma once

#include "core/messages.h"

namespace ardevo::playable_text {

using ardevo::Message;

// Each Message holds the Japanese text first and the English second, the same pairs that
// playable_messages.cpp passes to bilingual.
inline constexpr Message FILE_NOT_FOUND{"ファイルが見つかりません", "File not found"};
inline constexpr Message FFMPEG_START_FAILED{"FFmpeg を起動できません", "Couldn't start FFmpeg"};
inline constexpr Message NO_PLAYABLE_STREAMS{"このファイルには再生できる映像や音声が見つかりません", "No playable video or audio was found in this file"};
inline constexpr Message CONVERSION_CANCELLED{"変換を中止しました", "Conversion was cancelled"};
// CONVERSION_FAILED carries no cause; conversion_failed(line) is the form that adds one.
inline constexpr Message CONVERSION_FAILED{"再生できる形式に変換できませんでした", "Couldn't convert to a playable format"};

}  // namespace ardevo::playable_text
