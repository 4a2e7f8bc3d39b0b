/*
 * Builds the audio path's error texts with bilingual, appending a cause through with_cause where
 * one is given. Each call makes a new string in the message language current at that moment.
 */
#include "live_translate/pipeline_messages.h"

#include "core/messages.h"

namespace ardevo::live {

std::string speech_connect_failed(std::string_view cause) {
  return with_cause(bilingual("音声認識に接続できません", "Couldn't connect to speech recognition"), cause);
}

std::string speech_connection_lost() {
  return bilingual("音声認識との接続が切れました", "Lost the connection to speech recognition");
}

std::string capture_no_output_device() {
  return bilingual("音声の出力デバイスが見つかりません", "No audio output device found");
}

std::string capture_format_unreadable(std::string_view cause) {
  return with_cause(bilingual("出力デバイスの設定を読めません", "Couldn't read the output device format"), cause);
}

// The format name stands where the other texts put a cause, so it is shown after the headline the
// same way.
std::string capture_format_unsupported(std::string_view format_name) {
  return with_cause(bilingual("この出力デバイスの形式には対応していません",
                              "This output device format isn't supported"),
                    format_name);
}

std::string capture_failed(std::string_view cause) {
  return with_cause(bilingual("PCの音声を取得できません", "Couldn't capture PC audio"), cause);
}

std::string capture_stopped(std::string_view cause) {
  return with_cause(bilingual("PCの音声の取得が止まりました", "PC audio capture stopped"), cause);
}

}  // namespace ardevo::live
