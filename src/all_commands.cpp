/*
 * Builds the one command registry by calling each room's register function in turn, handing each
 * its own section of the settings. The live window and YouTube study rooms get callbacks that
 * style the titlebars of windows they open, and the live session is assembled from two settings
 * sections before it is registered.
 */
#include "app/all_commands.h"

#include "app/start_up.h"
#include "app/titlebar.h"
#include "engine_setup/engine_setup.h"
#include "ffmpeg/ffmpeg.h"
#include "files/files.h"
#include "files/thumbnails/thumbnails.h"
#include "integrations/integrations.h"
#include "live_translate/live_commands.h"
#include "live_translate/live_translate.h"
#include "live_translate/live_windows.h"
#include "media/media.h"
#include "media_convert/media_convert.h"
#include "transcript/transcript.h"
#include "upscale/upscale.h"
#include "youtube_study/youtube_study.h"

namespace ardevo {

// Every room's commands in the one registry.
CommandRegistry all_commands(const RoomSettings& settings) {
  CommandRegistry registry;
  register_shell_commands(registry);
  register_files_commands(registry);
  register_thumbnail_commands(registry, grab_thumbnail_frame);
  register_ffmpeg_commands(registry);
  register_media_convert_commands(registry);
  register_media_commands(registry, settings.media);
  register_upscale_commands(registry, settings.upscale);
  register_engine_setup_commands(registry, settings.engine_setup);
  register_integrations_commands(registry, settings.integrations);
  register_translate_commands(registry, settings.translate);
  // Live windows only get their titlebar focus watched; no theme is applied here.
  register_live_window_commands(registry, [](Shell& shell, const std::string& label) {
    watch_titlebar_focus(shell, label);
  });
  // The session takes the speech endpoint and the translate room's engine start limit, then is
  // moved into the live registration and not used again.
  live::SessionPieces session;
  session.speech = settings.speech_server;
  session.engine_start_limit = settings.translate.engine_start_limit;
  live::register_live_commands(registry, std::move(session));
  register_transcript_commands(registry, settings.transcript);
  // Study windows get the dark titlebar theme before their focus is watched, the same two steps a
  // new player window gets.
  register_youtube_study_commands(registry, [](Shell& shell, const std::string& label) {
    apply_titlebar_theme(shell, label, "dark", false);
    watch_titlebar_focus(shell, label);
  }, settings.youtube_study);
  return registry;
}

}  // namespace ardevo
