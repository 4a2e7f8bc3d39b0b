// The pages read answers and event payloads whose keys come in a fixed
// order; every builder of such a shape keeps it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fakes/recording_shell.h"
#include "ffmpeg/ffmpeg.h"
#include "files/companion_files.h"
#include "files/listing.h"
#include "files/places.h"
#include "files/playlists.h"
#include "files/text_files.h"
#include "files/thumbnails/thumbnails.h"
#include "media_convert/playable_worker.h"
#include "support/temp_dir.h"

namespace ardevo {
namespace {

using ordered = nlohmann::ordered_json;

// Collects an object's keys in their stored order; for ordered_json that is the order of
// insertion, so a builder that inserts keys in another order gives a different list.
std::vector<std::string> keys_of(const ordered& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The payload of the one event a builder emits, as the page receives it.
std::string emitted_payload(const std::function<void(Shell&)>& emit) {
  // A fresh recording shell per call, so events() holds only what this one emit produced; when
  // nothing was emitted the payload is an empty string.
  testing::RecordingShell shell;
  emit(shell);
  const auto events = shell.events();
  return events.empty() ? std::string() : events.front().payload_text;
}

// One row per shape: a label for the failure message, a builder returning the shape as the page
// gets it, and the expected keys in the order the page reads them.
struct Shape {
  const char* name;
  std::function<ordered()> build;  // the shape as the page receives it
  std::vector<std::string> keys;
};

// The fixtures are minimal (one entry, one place, one playlist item, one file in the folder), so
// each nested shape is reached at index 0.
TEST(AnswerShapes, keys_come_in_the_order_the_pages_read_them) {
  const BrowserListing listing{"/m", "/", {{"/m/a.mp3", "a.mp3", false, 3}}};
  const std::vector<BrowserPlace> places{{"desktop", "Desktop", "/d", "favorites", true}};
  const std::vector<PlaylistItem> playlist{{"/m/a.mp3", "a.mp3"}};
  const testing::TempDir folder;
  std::ofstream(folder / "notes.txt") << "x";
  const Shape shapes[] = {
      {"listing", [&] { return listing_to_json(listing); }, {"path", "parent", "entries"}},
      {"listing entry",
       [&] { return listing_to_json(listing)["entries"][0]; },
       {"path", "name", "kind", "size_bytes"}},
      {"places", [&] { return places_to_json(places); }, {"platform", "places"}},
      {"place",
       [&] { return places_to_json(places)["places"][0]; },
       {"id", "label", "path", "group", "available"}},
      {"audio playlist item",
       [&] { return playlist_to_json(playlist, true)[0]; },
       {"path", "name", "duration"}},
      {"image playlist item", [&] { return playlist_to_json(playlist, false)[0]; }, {"path", "name"}},
      {"folder preview",
       [&] {
         // The preview lookup gets a shell of its own, apart from the one that records events.
         testing::RecordingShell shell;
         return find_folder_preview(shell, folder.str()).value_or(nullptr);
       },
       {"path", "name", "image"}},
      {"read_text_file",
       [] { return text_file_json({"x", "utf-8", "lf"}); },
       {"text", "encoding", "newline"}},
      {"read_sidecar_text", [] { return sidecar_text_json({true, "x"}); }, {"found", "text"}},
      {"prepare_playable_media",
       [] { return playable_media_json({"/c/a.mp4", true}); },
       {"path", "encoded"}},
      {"ffmpeg-progress",
       [] { return ffmpeg_progress_payload({"download", 1, 2}); },
       {"phase", "downloadedBytes", "totalBytes"}},
      {"playable-media://progress",
       [] {
         // This shape exists only as an emitted event, so it is read back from the recorded
         // payload text rather than built directly.
         return ordered::parse(emitted_payload(
             [](Shell& shell) { emit_playable_progress(shell, "/m/a.avi", 5.0, "remux"); }));
       },
       {"path", "percent", "mode"}},
  };
  // Each shape is checked on its own; the name streamed after EXPECT_EQ tells which one failed.
  for (const Shape& shape : shapes) {
    // Through text, as the page gets it: dump and parse keep the order.
    const ordered built = ordered::parse(shape.build().dump());
    EXPECT_EQ(keys_of(built), shape.keys) << shape.name;
  }
}

}  // namespace
}  // namespace ardevo
