// The live translation room's texts, Japanese first; text() picks the
// language when the message is made.
#pragma once

#include "core/messages.h"

namespace ardevo::live {

// Speech recognition and capture.
inline constexpr Message SPEECH_CONNECT_FAILED{"音声認識に接続できません", "Couldn't connect to speech recognition"};
// The speech client shows this when the server closes or the stream hits end of file while
// streaming, and when its event loop ends without a recorded outcome.
inline constexpr Message SPEECH_CONNECTION_LOST{"音声認識との接続が切れました",
                                                "Lost the connection to speech recognition"};
// The same Japanese and English wordings appear as literals in pipeline_messages.cpp, so a change
// here must also be made there for the texts to stay consistent.
inline constexpr Message CAPTURE_NO_OUTPUT_DEVICE{"音声の出力デバイスが見つかりません", "No audio output device found"};
inline constexpr Message CAPTURE_FORMAT_UNREADABLE{"出力デバイスの設定を読めません",
                                                   "Couldn't read the output device format"};
inline constexpr Message CAPTURE_FORMAT_UNSUPPORTED{"この出力デバイスの形式には対応していません",
                                                    "This output device format isn't supported"};
// The speech client and the capture texts come in pairs like this: the constant holds the
// headline, and a cause may be joined to it with with_cause.
inline constexpr Message CAPTURE_FAILED{"PCの音声を取得できません", "Couldn't capture PC audio"};
// Follows CAPTURE_FAILED when the sound server could not be reached.
inline constexpr Message CAPTURE_SOUND_SERVER_HINT{
    "PCのサウンド（PulseAudio または PipeWire）が動いているか確かめてから、もう一度「● 聞く」を押してください。",
    "Check that the PC's sound service (PulseAudio or PipeWire) is running, then press ● Listen again."};
// A capture that had started ended on its own.
inline constexpr Message CAPTURE_STOPPED{"PCの音声の取得が止まりました", "PC audio capture stopped"};
// This is for a capture that never started. CAPTURE_STOPPED is for one that did start and then
// ended.
inline constexpr Message CAPTURE_DID_NOT_START{"PCの音声の取得を開始できませんでした", "Couldn't start capturing PC audio"};

// Session status.
inline constexpr Message STATUS_PREPARING{"翻訳エンジンを準備しています…", "Preparing the translation engines…"};
inline constexpr Message STATUS_STOPPED{"止めました", "Stopped"};
inline constexpr Message STATUS_LISTENING_AUDIO{"PC音声を聞いています", "Listening to PC audio"};
inline constexpr Message STATUS_LISTENING_CAPTIONS{"YouTube字幕を待っています", "Waiting for YouTube captions"};
// "Captions win" matches the speech client: while a caption arrived within the last 5 s,
// recognized speech is flushed instead of accumulated.
inline constexpr Message STATUS_LISTENING_AUTO{"PC音声を聞いています（字幕が届けば字幕を優先）",
                                               "Listening (captions win when they arrive)"};
inline constexpr Message SPEECH_ENGINE_MISSING{"ライブ翻訳はWindowsだけで使えます",
                                               "Live translation is available on Windows only"};

// The caption bridge and the extension folder.
inline constexpr Message BRIDGE_CONNECTED{"拡張機能とつながりました", "Connected to the extension"};
inline constexpr Message BRIDGE_RECEIVING{"YouTube字幕を受け取っています", "Receiving YouTube captions"};
inline constexpr Message BRIDGE_KEY_MISMATCH{
    "拡張機能の接続キーが違います。「接続キーをコピー」で貼り直してください。",
    "The extension's connection key doesn't match. Copy the key again."};
// Reported when the extension folder the caption bridge needs cannot be located.
inline constexpr Message EXTENSION_DIR_NOT_FOUND{"拡張機能のフォルダが見つかりません", "The extension folder wasn't found"};
inline constexpr Message SESSION_TASK_FAILED{"ライブ翻訳が異常終了しました", "The live session ended abnormally"};

}  // namespace ardevo::live
