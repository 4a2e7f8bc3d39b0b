// Every message of the YouTube study room, Japanese and English, in one
// place. A command answers text(message) or text(message, cause); the
// language follows ui_is_english().
#pragma once

#include <string_view>

#include "core/messages.h"

namespace ardevo::youtube_study_messages {

using ardevo::Message;
using ardevo::text;

inline constexpr Message WINDOW_TITLE{"YouTubeで学習", "Study with YouTube"};
inline constexpr Message YOUTUBE_NOT_OPEN{"YouTube の画面が開いていません", "YouTube isn't open"};
inline constexpr Message CHOOSE_ENGLISH_WORD{"英単語を選んでください", "Choose an English word"};
// Followed by the HTTP client's error text.
inline constexpr Message DICTIONARY_UNREACHABLE{"辞書に接続できません", "Couldn't reach the dictionary"};
inline constexpr Message DICTIONARY_UNREADABLE{"辞書を読めません", "Couldn't read the dictionary"};
// Task failures, declared where the commands are registered.
inline constexpr Message OPEN_WINDOW_TASK_FAILED{"YouTubeの画面を開けませんでした", "Couldn't open YouTube"};
inline constexpr Message LOOKUP_TASK_FAILED{"英英辞書を調べられませんでした", "Couldn't look up the English dictionary"};
// The player's page for a page that could not be loaded.
inline constexpr Message PAGE_LANGUAGE{"ja", "en"};
inline constexpr Message LOAD_FAILED_TITLE{"ページを読み込めませんでした", "Couldn't load the page"};
inline constexpr Message LOAD_FAILED_ADVICE{
    "インターネットにつながっているか確かめてください。つながったら、下のボタンで読み込み直せます。",
    "Check that this PC is connected to the internet. Once it is, load the page again with the button below."};
inline constexpr Message LOAD_FAILED_RETRY{"もう一度読み込む", "Try again"};
// English only, whatever the message language.
inline constexpr std::string_view NOT_ALLOWED = "not allowed";

}  // namespace ardevo::youtube_study_messages
