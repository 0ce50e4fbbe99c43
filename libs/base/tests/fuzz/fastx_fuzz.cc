// Fuzzing of the FASTA/FASTQ reader over every compression the input streams undo. Each
// input is read as a file would be (format and compression found from its first bytes) and
// must end in records or a base::Error, never a crash. The records must be well formed
// (no line feed inside, FASTQ qualities as long as their sequences), and the outcome must not
// depend on how the bytes arrive: the same input delivered in small irregular pieces, as a
// pipe delivers it, and read through a line buffer shorter than its lines, gives the same
// records and the same error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"

namespace base = orvan::base;

namespace {

using orvan::fuzz::require;

// Bytes in memory, handed out at most `piece` bytes at a time (0: as much as asked).
class MemoryInput : public base::InputStream {
 public:
  MemoryInput(std::string_view data, std::size_t piece) : data_(data), piece_(piece) {}
  std::size_t read(char* buffer, std::size_t n) override {
    std::size_t take = std::min(n, data_.size() - pos_);
    if (piece_ != 0) take = std::min(take, piece_ + pos_ % 3);
    std::copy_n(data_.data() + pos_, take, buffer);
    pos_ += take;
    return take;
  }
  std::uint64_t raw_bytes_read() const override { return pos_; }

 private:
  std::string_view data_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

struct Outcome {
  std::vector<std::string> records;
  std::string error;
};

Outcome read_all_records(std::string_view data, std::size_t piece, std::size_t buffer) {
  Outcome out;
  try {
    base::FastxReader reader(base::decompressing(std::make_unique<MemoryInput>(data, piece), "fuzz"), "fuzz", buffer);
    base::SeqRecord rec;
    while (reader.next(rec)) {
      require(rec.name.find('\n') == std::string::npos);
      require(rec.seq.find('\n') == std::string::npos);
      if (reader.format() == base::FastxFormat::fastq) require(rec.qual.size() == rec.seq.size());
      if (reader.format() == base::FastxFormat::fasta) require(rec.qual.empty());
      require(rec.id().size() <= rec.name.size());
      out.records.push_back(rec.name + "\n" + rec.seq + "\n" + rec.qual);
    }
    require(reader.records() == out.records.size());
  } catch (const base::Error& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // A small line buffer so that lines longer than it (assembled apart) are reached too.
  const Outcome whole = read_all_records(in, 0, 4096);
  const Outcome pieces = read_all_records(in, 1 + size % 7, 64 + size % 61);
  // Plain text must read the same however it arrives. A damaged compressed stream is found
  // where the decoder meets the damage (or only at its closing checksum), which depends on how
  // much it was given at once: the reading must fail either way, the error may be the decoder's
  // or the parser's, and the records before it may differ in number but never in content.
  const bool plain = base::detect_compression(data, size) == base::Compression::none;
  require(whole.error.empty() == pieces.error.empty());
  if (whole.error.empty() || plain) {
    require(whole.error == pieces.error);
    require(whole.records == pieces.records);
  } else {
    const auto n = std::min(whole.records.size(), pieces.records.size());
    require(std::equal(whole.records.begin(), whole.records.begin() + static_cast<std::ptrdiff_t>(n),
                       pieces.records.begin()));
  }
  return 0;
}
