// Loopback capture of what the computer plays: the monitor source of the
// default PulseAudio sink (PipeWire desktops serve it through pipewire-pulse),
// opened with the sink's own format and turned into 16 kHz mono chunks.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <string>

#include "core/shared_states.h"
#include "live_translate/speech_client.h"

namespace ardevo::live {

struct CaptureChannels {
  // Carries exactly one report: capture started, or why it did not.
  std::promise<std::expected<void, std::string>> report;
  AudioSender audio;
  SharedFlag stop;
  // Told once when a capture that had started ends on its own (the sound
  // server went away, the sink vanished), with a text a page can show.
  std::function<void(const std::string&)> on_lost;
};

// The body of the capture thread: opens the stream, reports, captures until
// the stop flag is raised or the stream is lost, then releases everything
// (the audio sender included, which closes the queue when it is the last).
void start_loopback_capture(CaptureChannels channels);

}  // namespace ardevo::live
