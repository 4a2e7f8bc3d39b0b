/*
 * Calls the media commands through a test call harness, the same way a client would, and checks
 * their argument limits and error texts. Each fixture registers the media commands in the
 * harness's registry. Its helpers send either a JSON argument object or a raw byte body with
 * headers, and they throw if the command is not registered, so a missing command fails the test.
 * Answers come back as an error, JSON text or raw bytes, marked by Answer::kind.
 */
#include <gtest/gtest.h>

#include "core/call_harness.h"
#include "media/media.h"
#include "media_test_support.h"

namespace ardevo::testing {
namespace {

class MediaCommands : public MediaTest {
 protected:
  MediaCommands() { register_media_commands(harness.registry); }

  Answer call_json(const std::string& command, const nlohmann::json& args) {
    auto answer = harness.call_json(command, args.dump());
    // An empty result means the command was never registered; throwing keeps this apart from a
    // command that answers with an error.
    if (!answer) throw std::runtime_error(command + " is not in the table");
    return std::move(*answer);
  }
  Answer call_raw(const std::string& command, std::string_view bytes, CallHeaders headers) {
    auto answer = harness.call(command, RawBody{{bytes.begin(), bytes.end()}}, std::move(headers));
    if (!answer) throw std::runtime_error(command + " is not in the table");
    return std::move(*answer);
  }

  CallHarness harness;
};

void expect_error(const Answer& answer, std::string_view message) {
  EXPECT_EQ(answer.kind, Answer::Kind::error);
  EXPECT_EQ(answer.text, message);
}

TEST_F(MediaCommands, peak_counts_outside_one_to_8192_are_refused) {
  const auto path = file("tone.wav");
  make_fixture({"-f", "lavfi", "-i", "sine=frequency=300:duration=1", path.string()});
  // 0 and 8193 lie just outside the accepted range of 1 to 8192.
  for (int count : {0, 8193}) {
    expect_error(call_json("get_audio_peaks", {{"path", path.string()}, {"peakCount", count}}),
                 "Invalid waveform resolution");
  }
  // A fractional count is refused while the argument is parsed, so the message names the field
  // rather than the range.
  const Answer fractional =
      call_json("get_audio_peaks", {{"path", path.string()}, {"peakCount", 1.5}});
  EXPECT_EQ(fractional.kind, Answer::Kind::error);
  EXPECT_NE(fractional.text.find("peakCount"), std::string::npos);

  const Answer most = call_json("get_audio_peaks", {{"path", path.string()}, {"peakCount", 8192}});
  ASSERT_EQ(most.kind, Answer::Kind::json) << most.text;
  const auto peaks = nlohmann::json::parse(most.text);
  ASSERT_EQ(peaks.size(), 8192u);
  // Peaks are scaled so that the loudest is exactly 1.0.
  EXPECT_FLOAT_EQ(*std::max_element(peaks.begin(), peaks.end()), 1.0F);
}

TEST_F(MediaCommands, waveform_bytes_come_back_raw_within_the_size_limits) {
  write_file(file("a.mp3"), "ID3-bytes");
  // 67,108,865 is one byte over the largest accepted limit, 67,108,864, which the call below uses.
  for (std::uint64_t limit : {0ull, 67'108'865ull}) {
    expect_error(
        call_json("read_waveform_bytes", {{"path", file("a.mp3").string()}, {"maxBytes", limit}}),
        "Invalid waveform file size limit");
  }
  const Answer answer = call_json("read_waveform_bytes",
                                  {{"path", file("a.mp3").string()}, {"maxBytes", 67'108'864}});
  ASSERT_EQ(answer.kind, Answer::Kind::bytes) << answer.text;
  EXPECT_EQ(std::string(answer.bytes.begin(), answer.bytes.end()), "ID3-bytes");
}

TEST_F(MediaCommands, save_image_bytes_takes_a_raw_body_and_a_percent_encoded_path) {
  const std::string target = file("shot 1.png").string();
  std::string encoded;
  // Encodes only spaces and slashes, which is enough for this temporary path and shows that the
  // command decodes the x-path header.
  for (char c : target)
    encoded += c == ' ' ? std::string("%20") : c == '/' ? std::string("%2F") : std::string(1, c);

  const Answer saved = call_raw("save_image_bytes", "PNGDATA", {{"x-path", encoded}});
  ASSERT_EQ(saved.kind, Answer::Kind::json) << saved.text;
  // On success the command answers JSON null.
  EXPECT_EQ(saved.text, "null");
  EXPECT_EQ(read_file(target), "PNGDATA");

  expect_error(call_raw("save_image_bytes", "PNGDATA", {}), "No save location specified");
  // A JSON body is refused because this command needs raw bytes.
  expect_error(call_json("save_image_bytes", {{"path", target}}), "Invalid image data format");
}

TEST_F(MediaCommands, save_image_file_writes_the_listed_bytes) {
  const Answer saved =
      call_json("save_image_file", {{"path", file("a.png").string()}, {"data", {80, 78, 71}}});
  ASSERT_EQ(saved.kind, Answer::Kind::json) << saved.text;
  EXPECT_EQ(read_file(file("a.png")), "PNG");
  expect_error(call_json("save_image_file",
                         {{"path", file("b.png").string()}, {"data", nlohmann::json::array()}}),
               "The image data is empty");
}

TEST_F(MediaCommands, upload_refuses_a_json_body) {
  expect_error(call_json("upload_litterbox", {{"data", "x"}}),
               "Invalid image data format. Update the app and try again.");
}

TEST_F(MediaCommands, keyframe_trim_and_conversion_commands_answer_their_checks) {
  // A folder passed as the video path counts as not found.
  expect_error(call_json("get_keyframes", {{"path", temp_.path().string()}}),
               "Video file not found");
  // The range 1 to 0.5 is also invalid, but the missing input is reported, so the input is checked
  // first.
  expect_error(call_json("trim_video", {{"input", file("none.mp4").string()},
                                        {"output", file("out.mp4").string()},
                                        {"start", 1},
                                        {"end", 0.5}}),
               "Input video not found");
  expect_error(call_json("convert_image_file", {{"input", file("none.png").string()},
                                                {"output", file("out.png").string()},
                                                {"format", "png"},
                                                {"quality", 80}}),
               "Source image not found");
  // Neither relative file exists, yet the error names quality, so the negative value is refused
  // before any file is looked up.
  const Answer negative =
      call_json("convert_image_file",
                {{"input", "a.png"}, {"output", "b.png"}, {"format", "png"}, {"quality", -1}});
  EXPECT_EQ(negative.kind, Answer::Kind::error);
  EXPECT_NE(negative.text.find("quality"), std::string::npos);
}

}  // namespace
}  // namespace ardevo::testing
