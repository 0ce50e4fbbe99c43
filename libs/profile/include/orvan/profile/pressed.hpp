// Pressed profile databases: the binary models file (".p3m"), its name index (".p3i") and
// the two stub files (".p3f", ".p3p").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/profile/hmm.hpp"
#include "orvan/profile/outcome.hpp"

namespace orvan::profile {

inline constexpr std::uint32_t kPressedMagic = 0xe8ededba;
inline constexpr std::uint32_t kStubMagicF = 0xb3e6e6f3;
inline constexpr std::uint32_t kStubMagicP = 0xb3e6f0f3;

struct PressedFileError {
  enum class Kind { io, format, bad_magic, swapped };
  Kind kind = Kind::io;
  std::string message;      // the I/O text or the format message
  std::uint32_t magic = 0;  // for bad_magic
  // "io: {}", "format binaire incohérent: {}", "magic invalide : 0x{:08x}" or
  // "byte order swap non supporté (input big-endian)".
  std::string display() const;
};

// The flags word a record carries: presence bits recomputed from the model's fields.
std::uint32_t pressed_flags(const Hmm& hmm);
// Appends one models-file record.
void write_pressed_model(std::string& out, const Hmm& hmm);
// Appends an optional text as a counted string (length + 1, bytes, a zero byte; 0 when absent).
void write_counted_string(std::string& out, const std::optional<std::string>& text);
// Appends the first min(size, width) bytes of `key`, zero-padded to `width`.
void write_padded_key(std::string& out, std::string_view key, std::uint32_t width);

// The name index of a models file.
struct SsiIndex {
  struct File {
    std::string name;
    std::uint32_t format = 0, flags = 0, bytes_per_line = 0, residues_per_line = 0;
  };
  struct Primary {
    std::string key;
    std::uint16_t file = 0;
    std::uint64_t record_offset = 0, data_offset = 0, length = 0;
  };
  struct Secondary {
    std::string key, primary_key;
  };

  // Adds the models file; its last path component names it.
  void add_file(std::string_view path);
  // Appends the whole index (big-endian) to `out`.
  void write(std::string& out) const;

  std::vector<File> files;
  std::vector<Primary> primary;
  std::vector<Secondary> secondary;
  std::optional<std::uint32_t> flen;
  std::uint32_t header_flags = 0;
};

// Every model of a models file, in file order, and into `offsets` (when given) the byte offset
// of each model's record. A file that ends inside a record is refused (format), naming the
// model, its offset and the field the end cut.
Outcome<std::vector<Hmm>, PressedFileError> read_pressed_models(const std::filesystem::path& path,
                                                                std::vector<std::size_t>* offsets = nullptr);
// The same over bytes already in memory.
Outcome<std::vector<Hmm>, PressedFileError> parse_pressed_models(std::string_view bytes,
                                                                 std::vector<std::size_t>* offsets = nullptr);

// Whether a name index (".p3i" bytes, as `SsiIndex::write` lays it out) lists exactly the models
// read from its models file: as many primary keys as models, each at one of the records' offsets.
// A models file cut at a record's end reads as whole models; only the index tells that one is
// missing. Returns the fault, or nothing.
std::optional<std::string> pressed_index_fault(std::string_view index, const std::vector<Hmm>& models,
                                               const std::vector<std::size_t>& offsets);

}  // namespace orvan::profile
