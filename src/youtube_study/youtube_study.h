// The YouTube study room: the study window with the YouTube player and the
// study panel, the control and event relay between them, and the English
// word lookup.
#pragma once

#include <functional>
#include <string>

#include "shell/shell.h"
#include "youtube_study/dictionary.h"

namespace ardevo {

class CommandRegistry;

inline constexpr std::string_view YOUTUBE_STUDY_WINDOW = "youtube-study";
inline constexpr std::string_view YOUTUBE_STUDY_PLAYER = "youtube-study-player";
inline constexpr std::string_view YOUTUBE_STUDY_PANEL = "youtube-study-panel";
inline constexpr std::string_view YOUTUBE_STUDY_EVENT = "youtube-study://event";

// Gives a newly built window its title-bar appearance and focus watcher.
using WindowDressing = std::function<void(Shell&, const std::string& window_label)>;

// open_youtube_study_window, youtube_study_control, youtube_study_event,
// lookup_english_word.
// Where words are looked up. The shipped program keeps the public service; a
// test program names a local stand-in and the authority that signed it.
struct YoutubeStudySettings {
  DictionaryService dictionary;
};

void register_youtube_study_commands(CommandRegistry& registry, WindowDressing dress,
                                     YoutubeStudySettings settings = {});

}  // namespace ardevo
