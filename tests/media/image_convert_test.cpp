/*
 * Tests the image conversion helpers. Quality is clamped and mapped onto the WebP, AVIF crf and
 * JPEG q scales. Each format gets its own ffmpeg arguments, and target formats are looked up
 * without regard to case. convert_image_blocking is run through the fixture's ffmpeg to check its
 * checks, its outputs and its errors. MediaTest supplies the temp folder, file helpers and
 * ffmpeg_ready_. ImageConvert adds a PNG maker and a probe of codec and size.
 */
#include "media/image_convert.h"

#include <gtest/gtest.h>

#include "media_test_support.h"

namespace ardevo::testing {
namespace {

// Quality is clamped to 1..100: 0 becomes 1, while 250 and the largest uint32 become 100. The crf
// falls from 63 to 0 and the JPEG q from 31 to 1; for example, 50 gives crf 32 and q 16.
TEST(ImageQuality, maps_onto_each_encoders_scale) {
  struct Case {
    std::uint32_t quality;
    std::uint32_t webp;
    int avif_crf;
    int jpeg_q;
  };
  const Case cases[] = {
      {0, 1, 63, 31}, {1, 1, 63, 31},   {50, 50, 32, 16}, {80, 80, 13, 7},
      {92, 92, 5, 3}, {100, 100, 0, 1}, {250, 100, 0, 1}, {4294967295u, 100, 0, 1},
  };
  for (const auto& c : cases) {
    const std::uint32_t q = effective_quality(c.quality);
    EXPECT_EQ(q, c.webp) << c.quality;
    EXPECT_EQ(avif_rate_factor(q), c.avif_crf) << c.quality;
    EXPECT_EQ(jpeg_quantiser(q), c.jpeg_q) << c.quality;
  }
}

TEST(ImageQuality, each_format_gets_its_own_arguments) {
  using Args = std::vector<std::string>;
  // The scale filter rounds width and height down to even numbers before mjpeg encodes. Quality 1
  // gives q 31, matching the table.
  EXPECT_EQ(image_format_args("jpeg", 1),
            (Args{"-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuvj420p", "-c:v", "mjpeg",
                  "-q:v", "31", "-frames:v", "1"}));
  // PNG gets no quality argument at all.
  EXPECT_EQ(image_format_args("png", 50), (Args{"-c:v", "png", "-frames:v", "1"}));
  EXPECT_EQ(image_format_args("webp", 100), (Args{"-c:v", "libwebp", "-quality", "100",
                                                  "-compression_level", "4", "-frames:v", "1"}));
  EXPECT_EQ(image_format_args("avif", 80),
            (Args{"-c:v", "libaom-av1", "-still-picture", "1", "-crf", "13", "-cpu-used", "6",
                  "-frames:v", "1"}));
}

// "JPG" is an alias for jpeg. Near misses such as "jpe", the empty string and gif give nullopt.
TEST(ImageQuality, target_formats_are_read_without_regard_to_case) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"JPG", "jpeg"},  {"jpeg", "jpeg"},      {"Png", "png"},     {"WEBP", "webp"},
      {"avif", "avif"}, {"gif", std::nullopt}, {"", std::nullopt}, {"jpe", std::nullopt},
  };
  for (const auto& [format, target] : cases)
    EXPECT_EQ(target_image_format(format), target) << format;
}

class ImageConvert : public MediaTest {
 protected:
  std::string make_png(const std::string& name) {
    const auto path = file(name);
    // Both sides, 65 and 49, are odd, so JPEG's cut to even sizes shows up in the probe.
    make_fixture({"-f", "lavfi", "-i", "testsrc=size=65x49:rate=1", "-frames:v", "1", "-c:v", "png",
                  "-f", "image2", path.string()});
    return path.string();
  }
  std::string codec_and_size(const std::string& path) {
    // Returns codec, width and height one per line, in the form the conversion steps expect.
    return probe_entries(path, "stream=codec_name,width,height");
  }
};

// A missing file and a folder both fail the existence check. photo.HEIC with target "gif" reports
// the extension error, so input type is checked before target format. An upper-case .JPEG passes
// and then meets the format and folder checks. A file named only ".png" is refused as having no
// image extension.
TEST_F(ImageConvert, checks_come_in_order) {
  write_file(file("photo.HEIC"), "x");
  write_file(file("README"), "x");
  write_file(file(".png"), "x");
  write_file(file("Photo.JPEG"), "x");
  struct Case {
    std::string input;
    std::string output;
    std::string format;
    const char* message;
  };
  const std::string out = file("out.png").string();
  const Case cases[] = {
      {file("missing.png").string(), out, "gif", "Source image not found"},
      {temp_.path().string(), out, "png", "Source image not found"},
      {file("photo.HEIC").string(), out, "gif", "Only JPEG / PNG / WebP / AVIF can be converted"},
      {file("README").string(), out, "png", "Only JPEG / PNG / WebP / AVIF can be converted"},
      {file(".png").string(), out, "png", "Only JPEG / PNG / WebP / AVIF can be converted"},
      {file("Photo.JPEG").string(), out, "gif", "Unsupported format"},
      {file("Photo.JPEG").string(), (temp_ / "nowhere" / "a.png").string(), "png",
       "Save folder not found"},
  };
  for (const auto& c : cases) {
    auto result = convert_image_blocking(ffmpeg_ready_, c.input, c.output, c.format, 80);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

// Each output becomes a later input, so every format is used both as source and as target.
TEST_F(ImageConvert, converts_to_every_format_and_back) {
  const std::string source = make_png("source.png");
  struct Step {
    std::string from;
    std::string to;
    std::string format;
    std::string probed;
  };
  // JPEG output is cut to even sizes; the others keep 65x49.
  const Step steps[] = {
      {source, file("a.jpg").string(), "JPG", "mjpeg\n64\n48\n"},
      {file("a.jpg").string(), file("b.webp").string(), "webp", "webp\n64\n48\n"},
      {source, file("c.avif").string(), "avif", "av1\n65\n49\n"},
      {file("c.avif").string(), file("d.png").string(), "png", "png\n65\n49\n"},
      {file("b.webp").string(), file("e.jpeg").string(), "jpeg", "mjpeg\n64\n48\n"},
  };
  for (const auto& step : steps) {
    auto result = convert_image_blocking(ffmpeg_ready_, step.from, step.to, step.format, 80);
    ASSERT_TRUE(result) << step.to << ": " << result.error();
    EXPECT_EQ(codec_and_size(step.to), step.probed) << step.to;
  }
}

TEST_F(ImageConvert, the_output_name_does_not_choose_the_format) {
  const std::string source = make_png("source.png");
  auto result = convert_image_blocking(ffmpeg_ready_, source, file("out.png").string(), "webp", 50);
  ASSERT_TRUE(result) << result.error();
  // A WebP file is a RIFF container, and its bytes 8 to 11 read "WEBP". That shows the content
  // follows the format argument, not the .png name.
  EXPECT_EQ(read_file(file("out.png")).substr(8, 4), "WEBP");
}

TEST_F(ImageConvert, the_source_itself_is_refused_as_output) {
  const std::string source = make_png("source.png");
  const std::string before = read_file(source);
  // The "." makes the path differ as a string while still naming the source. Refusal therefore
  // does not depend on a plain string match.
  auto result = convert_image_blocking(ffmpeg_ready_, source, (temp_ / "." / "source.png").string(), "png", 80);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The output file must not be the source image");
  EXPECT_EQ(read_file(source), before);
}

TEST_F(ImageConvert, ffmpeg_failure_carries_its_whole_error_output) {
  write_file(file("broken.png"), "this is no picture");
  auto result =
      convert_image_blocking(ffmpeg_ready_, file("broken.png").string(), file("out.jpg").string(), "jpeg", 80);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Image conversion failed: ")) << result.error();
  // Something must follow the prefix, so ffmpeg's error output is carried and not only the prefix.
  EXPECT_GT(result.error().size(), std::string("Image conversion failed: ").size());
}

TEST_F(ImageConvert, success_without_an_output_file_is_a_failure) {
  // The replaced ffmpeg exits 0 and writes nothing. An exit status of 0 alone is therefore not
  // taken as success.
  write_script(runtime_tools() / "ffmpeg", "exit 0\n");
  const std::string source = make_png("source.png");
  auto result = convert_image_blocking(ffmpeg_ready_, source, file("out.webp").string(), "webp", 80);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't create the output file");
}

}  // namespace
}  // namespace ardevo::testing
