// Every message of the engine setup, in one place. Pairs are Japanese first;
// the language follows ui_is_english(). Texts given as single strings are the
// same in both languages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "files/messages.h"

namespace ardevo::engine_messages {

struct Pair {
  std::string_view japanese;
  std::string_view english;
};

// The pair's text in the message language.
std::string text(const Pair& pair);
// The pair's text followed directly by `tail` (the pairs carry their own
// separators, as in "Couldn't write the file (the disk may be full): ").
std::string text(const Pair& pair, std::string_view tail);

// The system's text for an error: "<strerror> (os error <n>)".
using files_messages::os_error_text;

inline constexpr std::string_view NO_LOCAL_APP_DATA = "LocalAppData not found";
inline constexpr std::string_view UNKNOWN_SOURCE = "unknown source: ";
inline constexpr std::string_view INVALID_PATH = "invalid path: ";
inline constexpr std::string_view PREFIX_NOT_FOUND = "prefix not found";

inline constexpr Pair ALREADY_RUNNING{"翻訳エンジンはすでに準備中です",
                                      "The translation engine is already being set up"};
inline constexpr Pair CANCELLED{"中止しました", "Cancelled"};
inline constexpr Pair DISK_WRITE{"ファイルを書き込めません（ディスクの空きが足りない可能性があります）: ",
                                 "Couldn't write the file (the disk may be full): "};
inline constexpr Pair SIBLING_NOT_FOUND{"「Quenlit」のフォルダが見つかりません",
                                        "Couldn't find the Quenlit folder"};
inline constexpr Pair TOO_MANY_FILES{"フォルダのファイルが多すぎます", "The folder holds too many files"};
inline constexpr Pair NOT_A_REGULAR_FILE{"通常のファイルではありません（パイプ、ソケット、デバイスなど）",
                                         "Not a regular file (a pipe, a socket or a device)"};
inline constexpr Pair STEP_FAILED_ON{"に失敗しました: ", " failed on "};
inline constexpr Pair SOURCE_TOO_WIDE{"このフォルダはエンジンのフォルダではないため、コピーしません: ",
                                      "This folder is not an engine folder and is not copied: "};

inline constexpr Pair RECORD_POINTS_OUTSIDE{"「Quenlit」のフォルダの設定がフォルダの外を指しています: ",
                                            "The Quenlit folder's setup points outside the folder: "};

// Downloads.
inline constexpr Pair DOWNLOAD_NOT_CONFIGURED{
    "このビルドには翻訳エンジンのダウンロード元が設定されていません。「Quenlit」のフォルダから取り込んでください",
    "This build has no download source configured for the translation engine. Import it from the Quenlit folder instead"};
inline constexpr Pair DOWNLOAD_FAILED_OPEN{"ダウンロードできません（", "Download failed ("};
inline constexpr Pair DOWNLOAD_FAILED_CLOSE{"）: ", "): "};
inline constexpr Pair DOWNLOAD_STOPPED{"ダウンロードが途中で止まりました: ",
                                       "The download stopped partway: "};
inline constexpr Pair DOWNLOAD_CORRUPT_OPEN{"ダウンロードしたファイルが壊れています（",
                                            "The downloaded file is corrupted ("};
inline constexpr Pair DOWNLOAD_CORRUPT_CLOSE{"）", ")"};

// Step labels.
inline constexpr Pair LABEL_DOWNLOAD_LLAMA{"翻訳の実行環境（llama.cpp）をダウンロード中",
                                           "Downloading the translation runtime (llama.cpp)"};
inline constexpr Pair LABEL_DOWNLOAD_PLAMO{"翻訳モデル（PLaMo）をダウンロード中",
                                           "Downloading the translation model (PLaMo)"};
inline constexpr Pair LABEL_DOWNLOAD_SPEECH_RUNTIME{"音声認識の実行環境をダウンロード中",
                                                    "Downloading the speech-recognition runtime"};
inline constexpr Pair LABEL_DOWNLOAD_NEMOTRON{"音声認識モデル（Nemotron）をダウンロード中",
                                              "Downloading the speech model (Nemotron)"};
inline constexpr Pair LABEL_COPY_RUNTIME{"翻訳の実行環境をコピー中", "Copying the translation runtime"};
inline constexpr Pair LABEL_COPY_PLAMO{"翻訳モデル（PLaMo）をコピー中",
                                       "Copying the translation model (PLaMo)"};
inline constexpr Pair LABEL_COPY_TEMPLATE{"翻訳の設定をコピー中", "Copying the translation template"};
inline constexpr Pair LABEL_COPY_SPEECH_RUNTIME{"音声認識の実行環境をコピー中",
                                                "Copying the speech-recognition runtime"};
inline constexpr Pair LABEL_COPY_NEMOTRON{"音声認識モデル（Nemotron）をコピー中",
                                          "Copying the speech model (Nemotron)"};

// Archives.
inline constexpr Pair EXTRACT_FAILED_OPEN{"展開に失敗しました（", "Couldn't extract "};
inline constexpr Pair EXTRACT_FAILED_CLOSE{"）", ""};

// Installation records.
inline constexpr Pair TRANSLATION_NOT_SET_UP{
    "翻訳モデルが準備されていません。「聞く」を押すと、準備の画面が出ます。",
    "The translation model isn't set up. Press ● Listen to open the setup."};
inline constexpr Pair SPEECH_NOT_SET_UP{
    "英語の音声認識（Nemotron）が準備されていません。「聞く」を押すと、準備の画面が出ます。",
    "English speech recognition (Nemotron) isn't set up. Press ● Listen to open the setup."};
inline constexpr Pair RECORD_UNREADABLE{"翻訳エンジンの設定ファイルを読めません",
                                        "Couldn't read the translation engine setup files"};
inline constexpr Pair FILE_MISSING{"必要なファイルが見つかりません: ", "A required file is missing: "};
inline constexpr Pair NAME_NOT_FOUND{" が見つかりません", " was not found"};

// "ダウンロードできません（<name>）: <cause>" / "Download failed (<name>): <cause>".
std::string download_failed(std::string_view name, std::string_view cause);
// "ダウンロードしたファイルが壊れています（<name>）" / "The downloaded file is corrupted (<name>)".
std::string download_corrupt(std::string_view name);
// "展開に失敗しました（<archive>）" / "Couldn't extract <archive>".
std::string extract_failed(std::string_view archive);
std::string disk_write(const std::error_code& error);

// A path for a message: at most 120 characters, a longer one keeping its
// start and its end around "…"; invalid UTF-8 becomes U+FFFD.
std::string shortened_path(const std::filesystem::path& path);
// "<step>に失敗しました: <path>: <reason>" / "<step> failed on <path>: <reason>",
// the path shortened.
std::string step_failed_on(std::string_view step, const std::filesystem::path& path,
                           std::string_view reason);

}  // namespace ardevo::engine_messages
