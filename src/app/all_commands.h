// The registry holding every room's commands.
#pragma once

#include "core/command_table.h"
#include "engine_setup/engine_setup.h"
#include "integrations/integrations.h"
#include "live_translate/live_translate.h"
#include "live_translate/speech_client.h"
#include "media/media.h"
#include "transcript/transcript.h"
#include "upscale/upscale.h"
#include "youtube_study/youtube_study.h"

namespace ardevo {

// What each room fetches from, how long it waits and what it takes the
// machine to be. The shipped program keeps every default; the test program
// fills them from its switches.
struct RoomSettings {
  TranscriptSettings transcript;
  UpscaleSettings upscale;
  MediaSettings media;
  IntegrationsSettings integrations;
  YoutubeStudySettings youtube_study;
  EngineSetupSettings engine_setup;
  TranslateSettings translate;
  live::SpeechEndpoint speech_server;
};

CommandRegistry all_commands(const RoomSettings& settings = {});

}  // namespace ardevo
