// One read as the quality modules see it, and the readers that hand reads out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::readlens {

struct Sequence {
  std::string id;
  std::string sequence;  // ASCII letters upper-cased
  std::string quality;
  bool filtered = false;

  static Sequence make(std::string id, std::string bases, std::string quality);
};

// A pull reader: `next` fills `out` and returns true, or returns false at the end.
// Read failures throw base::Error.
class SequenceReader {
 public:
  virtual ~SequenceReader() = default;
  virtual bool next(Sequence& out) = 0;
  virtual std::string name() const = 0;
  virtual std::uint8_t percent_complete() const { return 0; }
};

// Chooses the reader from the file name (".bam"/".ubam", ".sam", otherwise FASTQ).
std::unique_ptr<SequenceReader> open_sequence_file(const std::filesystem::path& path, bool casava);
std::unique_ptr<SequenceReader> fastq_from_stdin(bool casava);
// The same records, read on a thread of their own a few batches ahead of the caller; a read
// failure reaches the caller after the records before it.
std::unique_ptr<SequenceReader> read_ahead(std::unique_ptr<SequenceReader> inner);

// The display name of a path: its file name with invalid UTF-8 replaced, or `fallback`.
std::string display_name(const std::filesystem::path& path, std::string_view fallback);

std::string output_basename_str(std::string_view name);
std::string output_basename(const std::filesystem::path& path);
std::optional<std::string> casava_basename(std::string_view file_name);
std::vector<std::vector<std::filesystem::path>> casava_groups(const std::vector<std::filesystem::path>& paths);

}  // namespace orvan::readlens
