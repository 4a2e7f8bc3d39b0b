// The messages of the engine servers and the translate commands, in one
// place; text() picks the message language.
#pragma once

#include "core/messages.h"

namespace ardevo::translate_messages {

using ardevo::Message;
using ardevo::text;

// Engine servers.
inline constexpr Message NOT_SET_UP{
    "翻訳エンジンが準備されていません。音声の画面で「日本語に訳す」を押すと、翻訳エンジンを準備できます。",
    "The translation engine isn't set up. Press \"Translate to Japanese\" on the audio screen to set "
    "it up."};
// Around the program path: "<START_FAILED_OPEN><path><START_FAILED_CLOSE><system error>".
inline constexpr Message START_FAILED_OPEN{"翻訳エンジンを起動できません（", "Couldn't start the engine ("};
inline constexpr Message START_FAILED_CLOSE{"）: ", "): "};
inline constexpr Message START_TIMED_OUT{"翻訳エンジンの起動が時間内に終わりませんでした",
                                         "The engines didn't finish starting in time"};
inline constexpr Message EXITED_AT_START{"翻訳エンジンが起動直後に終了しました。ログ: ",
                                         "An engine exited right after starting. Logs: "};
// Another user's program listens on an engine's port; followed by the port.
inline constexpr Message PORT_TAKEN{"翻訳エンジンのポートは別のプログラムが使っています。ポート",
                                    "The engine's port is taken by another program. Port"};

// Chat requests; followed by the limit.
inline constexpr Message ANSWER_TOO_LARGE{"翻訳エンジンの応答が大きすぎます。上限",
                                          "The translation engine's answer is too large. Limit"};

// Translate commands.
inline constexpr Message WORD_MISSING{"訳す言葉を選んでください", "Choose a word to translate"};
inline constexpr Message TRANSLATION_CANCELLED{"翻訳を中止しました", "Translation was cancelled"};
// Every text that needed a request failed; followed by the last failure.
inline constexpr Message ALL_TEXTS_FAILED{"翻訳できませんでした", "Couldn't translate the texts"};

// Task failures, declared at registration.
inline constexpr Message WORD_TASK_FAILED{"単語の翻訳タスクに失敗しました", "Word translation task failed"};
inline constexpr Message TEXTS_TASK_FAILED{"翻訳タスクに失敗しました", "Translation task failed"};
inline constexpr Message WARMUP_TASK_FAILED{"翻訳エンジンの起動タスクに失敗しました",
                                            "Translation engine start task failed"};

}  // namespace ardevo::translate_messages
