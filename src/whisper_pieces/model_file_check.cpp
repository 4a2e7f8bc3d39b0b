/*
 * Checks a whisper model file byte by byte without loading it: after the magic it reads and
 * range-checks the hyperparameters, sizes the mel filters and vocabulary, then walks every tensor
 * header and compares name, shape and type with a table built from those parameters. A reader that
 * refuses to move past the end turns every short read into a truncated fault, and each tensor's
 * data is skipped by its computed size, so the walk must land exactly on the last byte.
 * check_whisper_model_file maps the file read-only and hands its bytes to the same check.
 */
#include "whisper_pieces/model_file_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ardevo {

namespace {

constexpr std::uint32_t GGML_FILE_MAGIC = 0x67676D6C;
constexpr std::int32_t FFT_BINS = 201;
constexpr std::int32_t MIN_VOCAB = 51864;  // English-only models
constexpr std::int32_t MAX_VOCAB = 51866;  // 100 languages

enum TensorType : std::int32_t { F32 = 0, F16 = 1, Q4_0 = 2, Q4_1 = 3, Q5_0 = 6, Q5_1 = 7, Q8_0 = 8 };

struct TypeSize {
  std::int32_t type;
  std::uint64_t block_bytes;
  std::uint64_t block_elements;
};

// Bytes and elements per storage block; a Q4_0 row of 64 elements takes 2 blocks, 36 bytes.
constexpr std::array<TypeSize, 7> TYPE_SIZES = {{
    {F32, 4, 1}, {F16, 2, 1}, {Q4_0, 18, 32}, {Q4_1, 20, 32},
    {Q5_0, 22, 32}, {Q5_1, 24, 32}, {Q8_0, 34, 32},
}};

std::optional<TypeSize> type_size(std::int32_t type) {
  for (const auto& size : TYPE_SIZES) {
    if (size.type == type) return size;
  }
  return std::nullopt;
}

// The weight type a file type stands for (the library's ftype table).
std::optional<std::int32_t> weight_type(std::int32_t ftype) {
  // File-type numbers differ from tensor types above 3: ftype 7 is Q8_0 (8), 8 is Q5_0 (6), 9 is
  // Q5_1 (7).
  switch (ftype) {
    case 0: return F32;
    case 1: return F16;
    case 2: return Q4_0;
    case 3: return Q4_1;
    case 7: return Q8_0;
    case 8: return Q5_0;
    case 9: return Q5_1;
    default: return std::nullopt;
  }
}

struct HyperParams {
  std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer;
  std::int32_t n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype;
};

struct ExpectedTensor {
  std::vector<std::int32_t> shape;
  std::int32_t type;
};

using TensorTable = std::map<std::string, ExpectedTensor>;

// One block is 6 MLP tensors plus 9 per attention set, the key without a bias; cross adds a second
// set, giving 24 instead of 15. For n = 512, mlp.0.weight is {512, 2048}.
void add_block(TensorTable& table, const std::string& prefix, std::int32_t n, std::int32_t wtype,
               bool cross) {
  table[prefix + "mlp_ln.weight"] = {{n}, F32};
  table[prefix + "mlp_ln.bias"] = {{n}, F32};
  table[prefix + "mlp.0.weight"] = {{n, 4 * n}, wtype};
  table[prefix + "mlp.0.bias"] = {{4 * n}, F32};
  table[prefix + "mlp.2.weight"] = {{4 * n, n}, wtype};
  table[prefix + "mlp.2.bias"] = {{n}, F32};
  for (const std::string_view name : {"attn", "cross_attn"}) {
    if (name == "cross_attn" && !cross) continue;
    const std::string attn(name);
    table[prefix + attn + "_ln.weight"] = {{n}, F32};
    table[prefix + attn + "_ln.bias"] = {{n}, F32};
    table[prefix + attn + ".query.weight"] = {{n, n}, wtype};
    table[prefix + attn + ".query.bias"] = {{n}, F32};
    table[prefix + attn + ".key.weight"] = {{n, n}, wtype};
    table[prefix + attn + ".value.weight"] = {{n, n}, wtype};
    table[prefix + attn + ".value.bias"] = {{n}, F32};
    table[prefix + attn + ".out.weight"] = {{n, n}, wtype};
    table[prefix + attn + ".out.bias"] = {{n}, F32};
  }
}

// Every tensor the library creates for these parameters, with its shape.
TensorTable expected_tensors(const HyperParams& h, std::int32_t wtype) {
  // Convolution weights are F16 unless the whole model is F32, whatever quantised type the rest
  // uses.
  const std::int32_t vtype = wtype == F32 ? F32 : F16;
  const std::int32_t n = h.n_audio_state;
  TensorTable table;
  table["encoder.positional_embedding"] = {{n, h.n_audio_ctx}, F32};
  table["encoder.conv1.weight"] = {{3, h.n_mels, n}, vtype};
  table["encoder.conv1.bias"] = {{1, n}, F32};
  table["encoder.conv2.weight"] = {{3, n, n}, vtype};
  table["encoder.conv2.bias"] = {{1, n}, F32};
  table["encoder.ln_post.weight"] = {{n}, F32};
  table["encoder.ln_post.bias"] = {{n}, F32};
  for (std::int32_t i = 0; i < h.n_audio_layer; ++i) {
    add_block(table, "encoder.blocks." + std::to_string(i) + ".", n, wtype, false);
  }
  table["decoder.positional_embedding"] = {{n, h.n_text_ctx}, F32};
  table["decoder.token_embedding.weight"] = {{n, h.n_vocab}, wtype};
  table["decoder.ln.weight"] = {{n}, F32};
  table["decoder.ln.bias"] = {{n}, F32};
  for (std::int32_t i = 0; i < h.n_text_layer; ++i) {
    add_block(table, "decoder.blocks." + std::to_string(i) + ".", n, wtype, true);
  }
  // With La encoder and Lt decoder layers the table holds 11 + 15·La + 24·Lt entries; 4 and 4 give
  // 167.
  return table;
}

// Cursor over the mapped bytes that checks the remaining count before every move, so pos_ never
// passes the end; memcpy needs no alignment of the data.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::uint64_t left() const { return bytes_.size() - pos_; }
  template <typename T>
  bool read(T& value) {
    if (left() < sizeof(T)) return false;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool skip(std::uint64_t count) {
    if (left() < count) return false;
    pos_ += count;
    return true;
  }
  bool text(std::size_t length, std::string& out) {
    if (left() < length) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return true;
  }

 private:
  std::span<const std::byte> bytes_;
  std::uint64_t pos_ = 0;
};

std::unexpected<ModelFileProblem> fault(ModelFileFault kind, std::string detail) {
  return std::unexpected(ModelFileProblem{kind, std::move(detail)});
}

std::unexpected<ModelFileProblem> truncated(std::string where) {
  return fault(ModelFileFault::truncated, "the file ends inside " + std::move(where));
}

bool in_range(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// Each parameter is held to a range the tensor table relies on: text state must equal audio state
// because the table sizes both from n_audio_state, and head counts must divide it.
std::expected<void, ModelFileProblem> check_hyper_params(const HyperParams& h) {
  const auto damaged = [](std::string what) { return fault(ModelFileFault::damaged, std::move(what)); };
  if (!in_range(h.n_vocab, MIN_VOCAB, MAX_VOCAB)) return damaged("vocabulary size");
  if (!in_range(h.n_audio_ctx, 1, 1500) ||
      !in_range(h.n_text_ctx, MIN_WHISPER_TEXT_CTX, MAX_WHISPER_TEXT_CTX)) {
    return damaged("context size");
  }
  if (!in_range(h.n_audio_state, 1, 4096) || h.n_text_state != h.n_audio_state) return damaged("state size");
  if (!in_range(h.n_audio_head, 1, 64) || h.n_audio_state % h.n_audio_head != 0 ||
      !in_range(h.n_text_head, 1, 64) || h.n_text_state % h.n_text_head != 0) {
    return damaged("head count");
  }
  if (!in_range(h.n_audio_layer, 1, 64) || !in_range(h.n_text_layer, 1, 64)) return damaged("layer count");
  if (h.n_mels != 80 && h.n_mels != 128) return damaged("mel band count");
  // Only ftype modulo 1000 must name a known weight type; negatives are refused first so the
  // remainder is never negative.
  if (h.ftype < 0 || !weight_type(h.ftype % 1000)) return damaged("weight type");
  return {};
}

std::expected<void, ModelFileProblem> check_tensors(ByteReader& reader, const TensorTable& table) {
  std::set<std::string> seen;
  // Tensors run to the last byte, so any leftover bytes must form another complete tensor.
  while (reader.left() > 0) {
    std::int32_t n_dims = 0;
    std::int32_t name_length = 0;
    std::int32_t type = 0;
    if (!reader.read(n_dims) || !reader.read(name_length) || !reader.read(type)) {
      return truncated("a tensor header");
    }
    // Bounding these keeps the shape vector and name allocation small before anything is read into
    // them.
    if (!in_range(n_dims, 1, 4) || !in_range(name_length, 1, 256)) {
      return fault(ModelFileFault::damaged, "tensor header");
    }
    std::vector<std::int32_t> shape(static_cast<std::size_t>(n_dims));
    for (auto& extent : shape) {
      if (!reader.read(extent)) return truncated("a tensor header");
    }
    std::string name;
    if (!reader.text(static_cast<std::size_t>(name_length), name)) return truncated("a tensor name");
    const auto expected = table.find(name);
    if (expected == table.end()) return fault(ModelFileFault::damaged, "unknown tensor " + name);
    if (!seen.insert(name).second) return fault(ModelFileFault::damaged, "tensor " + name + " twice");
    // Trailing extents of 1 beyond the expected rank are dropped, so {512, 1} matches {512}; a
    // leading 1 as in {1, n} is never touched.
    while (shape.size() > 1 && shape.back() == 1 && shape.size() > expected->second.shape.size()) {
      shape.pop_back();
    }
    if (shape != expected->second.shape || type != expected->second.type) {
      return fault(ModelFileFault::damaged, "shape or type of tensor " + name);
    }
    // The type already equals a table type, and every table type is in TYPE_SIZES, so the lookup
    // holds.
    const TypeSize size = *type_size(type);
    std::uint64_t elements = 1;
    for (const auto extent : shape) elements *= static_cast<std::uint64_t>(extent);
    // The first extent is the one stored in blocks, so it must split into whole blocks.
    if (static_cast<std::uint64_t>(shape[0]) % size.block_elements != 0) {
      return fault(ModelFileFault::damaged, "row size of tensor " + name);
    }
    // Q8_0 {512, 512}: 262,144 elements / 32 × 34 = 278,528 bytes.
    if (!reader.skip(elements / size.block_elements * size.block_bytes)) {
      return truncated("the data of tensor " + name);
    }
  }
  // Each table entry matched at most once, so a lower count means tensors the file never reached.
  if (seen.size() != table.size()) {
    return truncated("the tensor list (" + std::to_string(seen.size()) + " of " +
                     std::to_string(table.size()) + " tensors)");
  }
  return {};
}

// Owns the descriptor and the mapping so every early return in check_whisper_model_file unmaps and
// closes.
struct MappedFile {
  int fd = -1;
  void* data = MAP_FAILED;
  std::size_t size = 0;
  ~MappedFile() {
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::expected<void, ModelFileProblem> check_whisper_model_bytes(std::span<const std::byte> bytes) {
  if (bytes.empty()) return fault(ModelFileFault::empty, "");
  ByteReader reader(bytes);
  std::uint32_t magic = 0;
  if (!reader.read(magic) || magic != GGML_FILE_MAGIC) return fault(ModelFileFault::not_whisper, "");

  HyperParams h{};
  for (std::int32_t* field : {&h.n_vocab, &h.n_audio_ctx, &h.n_audio_state, &h.n_audio_head,
                              &h.n_audio_layer, &h.n_text_ctx, &h.n_text_state, &h.n_text_head,
                              &h.n_text_layer, &h.n_mels, &h.ftype}) {
    if (!reader.read(*field)) return truncated("the model parameters");
  }
  if (auto checked = check_hyper_params(h); !checked) return checked;

  std::int32_t filter_mels = 0;
  std::int32_t filter_bins = 0;
  if (!reader.read(filter_mels) || !reader.read(filter_bins)) return truncated("the mel filters");
  if (filter_mels != h.n_mels || filter_bins != FFT_BINS) {
    return fault(ModelFileFault::damaged, "mel filter size");
  }
  // 80 mels × 201 bins × 4 bytes skips 64,320 bytes.
  if (!reader.skip(static_cast<std::uint64_t>(filter_mels) * filter_bins * sizeof(float))) {
    return truncated("the mel filters");
  }

  std::int32_t tokens = 0;
  if (!reader.read(tokens)) return truncated("the vocabulary");
  // More tokens than n_vocab is damage; fewer are allowed, each a 32-bit length then that many
  // bytes.
  if (!in_range(tokens, 0, h.n_vocab)) return fault(ModelFileFault::damaged, "vocabulary size");
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t length = 0;
    if (!reader.read(length) || !reader.skip(length)) return truncated("the vocabulary");
  }

  // weight_type succeeds here because check_hyper_params accepted the same ftype.
  return check_tensors(reader, expected_tensors(h, *weight_type(h.ftype % 1000)));
}

std::expected<void, ModelFileProblem> check_whisper_model_file(const std::filesystem::path& path) {
  MappedFile file;
  file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return fault(ModelFileFault::cannot_open, std::strerror(errno));
  struct stat info {};
  if (fstat(file.fd, &info) != 0) return fault(ModelFileFault::cannot_open, std::strerror(errno));
  // Anything but a regular file, not only a directory, is reported with the EISDIR text.
  if (!S_ISREG(info.st_mode)) return fault(ModelFileFault::cannot_open, std::strerror(EISDIR));
  // An empty file is reported before mmap, which can't map zero bytes.
  if (info.st_size == 0) return fault(ModelFileFault::empty, "");
  file.size = static_cast<std::size_t>(info.st_size);
  file.data = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (file.data == MAP_FAILED) return fault(ModelFileFault::cannot_open, std::strerror(errno));
  // The span points into the mapping, which stays valid until file is destroyed after the check
  // returns.
  return check_whisper_model_bytes({static_cast<const std::byte*>(file.data), file.size});
}

}  // namespace ardevo
