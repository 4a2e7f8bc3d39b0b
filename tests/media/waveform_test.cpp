#include "media/waveform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "media_test_support.h"

namespace ardevo::testing {
namespace {

// Encodes each float as four bytes, lowest byte first, by shifting its bit pattern.
std::vector<std::uint8_t> f32le(const std::vector<float>& samples) {
  std::vector<std::uint8_t> bytes;
  for (float sample : samples) {
    const auto bits = std::bit_cast<std::uint32_t>(sample);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  return bytes;
}

// Feeds the bytes in pieces of the given size, with a shorter last piece. Sizes that are not
// multiples of four split samples across pieces.
std::vector<float> maxima_of(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
  BlockMaxima maxima;
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    const std::size_t size = std::min(piece, bytes.size() - offset);
    maxima.feed(std::span<const std::uint8_t>(bytes.data() + offset, size));
  }
  return std::move(maxima).finish();
}

TEST(BlockMaxima, samples_split_across_pieces_give_the_same_maxima) {
  std::vector<float> samples;
  // Every seventh sample is scaled by -0.9, so the block maxima depend on taking absolute values.
  for (int i = 0; i < 100; ++i)
    samples.push_back(std::sin(i * 0.37F) * (i % 7 == 0 ? -0.9F : 0.3F));
  const auto bytes = f32le(samples);
  const auto whole = maxima_of(bytes, bytes.size());
  ASSERT_EQ(whole.size(), 4u);  // three full blocks of 32 and one of 4
  for (std::size_t piece : {1u, 3u, 5u, 7u, 4096u})
    EXPECT_EQ(maxima_of(bytes, piece), whole) << piece;
}

// The 33rd sample, a NaN, makes a second block by itself, and its maximum is 0. The three stray
// bytes do not make a full sample and add no block.
TEST(BlockMaxima, takes_absolute_values_ignores_nan_and_drops_a_partial_sample) {
  std::vector<float> samples(32, 0.1F);
  samples[3] = -0.75F;
  samples[9] = std::numeric_limits<float>::quiet_NaN();
  samples.push_back(std::numeric_limits<float>::quiet_NaN());  // a block of NaN only
  auto bytes = f32le(samples);
  bytes.insert(bytes.end(), {0x00, 0x00, 0x80});  // three stray bytes at the end
  // Pieces of 64 bytes hold 16 samples each, so the 32-sample block arrives in two feeds.
  const auto maxima = maxima_of(bytes, 64);
  ASSERT_EQ(maxima.size(), 2u);
  EXPECT_FLOAT_EQ(maxima[0], 0.75F);
  EXPECT_FLOAT_EQ(maxima[1], 0.0F);
}

TEST(RebinPeaks, slices_cover_blocks_by_integer_division) {
  std::vector<float> blocks(100);
  for (int i = 0; i < 100; ++i) blocks[i] = static_cast<float>(i);
  const auto peaks = rebin_peaks(blocks, 3);
  // Slices 0-32, 33-65 and 66-99: each the largest index, over the largest.
  ASSERT_EQ(peaks.size(), 3u);
  EXPECT_FLOAT_EQ(peaks[0], 32.0F / 99.0F);
  EXPECT_FLOAT_EQ(peaks[1], 65.0F / 99.0F);
  EXPECT_FLOAT_EQ(peaks[2], 1.0F);
}

TEST(RebinPeaks, fewer_blocks_than_peaks_repeat_neighbouring_blocks) {
  std::vector<float> blocks(250);
  for (int i = 0; i < 250; ++i) blocks[i] = static_cast<float>(i + 1);
  // With fewer blocks than peaks, peak k takes block k × 250 / 1024. For example, k = 5 gives 1250
  // / 1024 = 1, so block value 2 and peak 2/250.
  const auto peaks = rebin_peaks(blocks, 1024);
  ASSERT_EQ(peaks.size(), 1024u);
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    EXPECT_FLOAT_EQ(peaks[k], static_cast<float>(k * 250 / 1024 + 1) / 250.0F) << k;
  }
}

TEST(RebinPeaks, silence_and_no_blocks_give_zeros) {
  struct Case {
    std::vector<float> blocks;
    std::size_t count;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // An all-zero or NaN-and-zero input has a largest value of 0, and the result is zeros rather
  // than a division by zero.
  for (const Case& c : {Case{{}, 5}, Case{{0, 0, 0}, 2}, Case{{nan, 0}, 4}}) {
    EXPECT_EQ(rebin_peaks(c.blocks, c.count), std::vector<float>(c.count, 0.0F));
  }
}

class WaveformPeaks : public MediaTest {
 protected:
  // A mono 8 kHz float WAV of `seconds`, sample values from `expression`.
  std::string make_audio(const std::string& name, const std::string& expression, double seconds) {
    const auto path = file(name);
    // std::to_string writes the duration with six decimals, for example "2.000000", which the
    // aevalsrc filter accepts.
    make_fixture({"-f", "lavfi", "-i",
                  "aevalsrc=exprs=" + expression + ":s=8000:d=" + std::to_string(seconds), "-c:a",
                  "pcm_f32le", path.string()});
    return path.string();
  }
};

TEST_F(WaveformPeaks, loud_and_quiet_halves_give_their_ratio) {
  // The first second has amplitude 0.8 and the second 0.2, so after scaling the quiet half reads
  // 0.2 / 0.8 = 0.25.
  const auto path = make_audio("halves.wav", "'if(lt(t,1),0.8,0.2)*sin(2*PI*400*t)'", 2.0);
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, path, 2);
  ASSERT_TRUE(peaks) << peaks.error();
  ASSERT_EQ(peaks->size(), 2u);
  EXPECT_FLOAT_EQ((*peaks)[0], 1.0F);
  EXPECT_NEAR((*peaks)[1], 0.25F, 1e-3);

  auto fine = waveform_peaks_blocking(ffmpeg_ready_, path, 8192);
  ASSERT_TRUE(fine) << fine.error();
  ASSERT_EQ(fine->size(), 8192u);
  EXPECT_FLOAT_EQ(fine->front(), 1.0F);
  EXPECT_NEAR(fine->back(), 0.25F, 1e-3);
  EXPECT_LE(*std::max_element(fine->begin(), fine->end()), 1.0F);
}

TEST_F(WaveformPeaks, one_peak_is_the_loudest_part) {
  const auto path = make_audio("one.wav", "'0.3*sin(2*PI*400*t)'", 1.0);
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, path, 1);
  ASSERT_TRUE(peaks) << peaks.error();
  // Scaling makes a single peak 1.0 whatever the amplitude is.
  EXPECT_EQ(*peaks, std::vector<float>{1.0F});
}

TEST_F(WaveformPeaks, silence_gives_zeros) {
  const auto path = make_audio("silence.wav", "0", 1.0);
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, path, 16);
  ASSERT_TRUE(peaks) << peaks.error();
  EXPECT_EQ(*peaks, std::vector<float>(16, 0.0F));
}

TEST_F(WaveformPeaks, a_file_shorter_than_one_block_fills_every_peak) {
  // 20 samples are fewer than one 32-sample block. That single block is repeated across all 4
  // peaks, each scaled to 1.0.
  const auto path = make_audio("short.wav", "0.5", 0.0025);  // 20 samples
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, path, 4);
  ASSERT_TRUE(peaks) << peaks.error();
  EXPECT_EQ(*peaks, std::vector<float>(4, 1.0F));
}

TEST_F(WaveformPeaks, a_missing_file_a_folder_or_a_fifo_is_not_found) {
  for (const auto& path : {file("missing.wav"), temp_.path()}) {
    auto peaks = waveform_peaks_blocking(ffmpeg_ready_, path.string(), 8);
    ASSERT_FALSE(peaks);
    EXPECT_EQ(peaks.error(), "Audio file not found");
  }
  std::expected<std::vector<float>, std::string> from_fifo;
  // The call must return instead of ffmpeg blocking on opening the FIFO, and the FIFO is reported
  // like a missing file.
  EXPECT_TRUE(returns_promptly_beside_a_fifo(file("pipe.mp3"), [&] {
    from_fifo = waveform_peaks_blocking(ffmpeg_ready_, file("pipe.mp3").string(), 8);
  })) << "a FIFO kept ffmpeg waiting";
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error(), "Audio file not found");
}

TEST_F(WaveformPeaks, ffmpeg_failing_after_samples_is_a_failure) {
  write_script(runtime_tools() / "ffmpeg",
               "[ \"$1\" = -version ] && exit 0\nprintf '\\000\\000\\200\\077'\nexit 1\n");
  write_file(file("a.wav"), "x");
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, file("a.wav").string(), 8);
  ASSERT_FALSE(peaks);
  EXPECT_EQ(peaks.error(), "Waveform analysis failed");
}

// Puts an open pipe on this process's standard input for the life of the object.
class PipeOnStdin {
 public:
  // The original standard input is saved with dup so the destructor can restore it.
  PipeOnStdin() {
    saved_ = ::dup(STDIN_FILENO);
    if (::pipe(ends_) != 0) throw std::runtime_error("pipe failed");
    ::dup2(ends_[0], STDIN_FILENO);
  }
  ~PipeOnStdin() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    ::close(ends_[0]);
    ::close(ends_[1]);
  }

 private:
  int saved_ = -1;
  // The write end stays open, so a reader of the pipe never sees end of file and would block.
  int ends_[2] = {-1, -1};
};

TEST_F(WaveformPeaks, ffmpeg_reads_no_terminal_input) {
  // ffmpeg reads keys from its standard input; it must get /dev/null, not
  // whatever the program's own input is.
  PipeOnStdin parent_input;
  write_script(runtime_tools() / "ffmpeg",
               "[ \"$1\" = -version ] && exit 0\n"
               "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 1\n"
               "printf '\\000\\000\\000\\077'\n");
  write_file(file("a.wav"), "x");
  auto peaks = waveform_peaks_blocking(ffmpeg_ready_, file("a.wav").string(), 2);
  ASSERT_TRUE(peaks) << peaks.error();
  EXPECT_EQ(*peaks, std::vector<float>(2, 1.0F));
}

class WaveformBytes : public MediaTest {};

TEST_F(WaveformBytes, a_file_of_exactly_the_limit_is_answered_whole) {
  write_file(file("a.mp3"), std::string(1000, 'z'));
  // A file exactly as large as the limit is allowed; one byte under it, the limit 999 below, is
  // refused.
  auto bytes = read_waveform_blocking(file("a.mp3").string(), 1000);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 1000u);
  EXPECT_EQ(bytes->front(), 'z');

  auto over = read_waveform_blocking(file("a.mp3").string(), 999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "waveform file too large");
}

TEST_F(WaveformBytes, folders_missing_files_and_devices_are_not_found) {
  for (const std::string& path :
       {file("missing").string(), temp_.path().string(), std::string("/dev/zero")}) {
    auto bytes = read_waveform_blocking(path, 1024);
    ASSERT_FALSE(bytes) << path;
    EXPECT_EQ(bytes.error(), "Audio file not found");
  }
}

}  // namespace
}  // namespace ardevo::testing
