// Buffered sequence input (plain or gzip, from a path or standard input) and the FASTA record
// reader of template indexing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvan::refhits {

class FileBuff {
 public:
  static constexpr std::size_t kSize = 1048576;

  // "--" reads standard input; gzip input (by its magic bytes) is decompressed, all members.
  static FileBuff open(const std::string& path);
  FileBuff(FileBuff&&) noexcept;
  FileBuff& operator=(FileBuff&&) noexcept;
  ~FileBuff();

  // Refills the buffer; returns the bytes now held (0 at the end). Throws on a read error and
  // on a gzip stream that ends inside a member, naming the file.
  std::size_t refill();
  // True when the input is gzip-compressed (known once the first bytes were read).
  bool compressed() const;

  std::vector<unsigned char> buffer;
  std::size_t bytes = 0;
  std::size_t pos = 0;
  // The path as given, for messages; records read so far by the query reader.
  std::string name;
  std::uint64_t records = 0;

 private:
  FileBuff() = default;
  void* gz_ = nullptr;
};

// Reads the next record: the header without ">" and trailing white space, the sequence as
// letter codes (bytes coded 8 or 16 skipped). False at the end of input; a read error throws.
bool read_fasta_record(FileBuff& in, std::string& header, std::vector<std::uint8_t>& seq,
                       const std::array<std::uint8_t, 256>& table);

// The header without its leading ">" characters; empty when it is not valid UTF-8.
std::string header_name(const std::string& header);

// Copies `from` to `to` ("rb" / "wb"); throws on failure.
void copy_file(const std::string& from, const std::string& to);

}  // namespace orvan::refhits
