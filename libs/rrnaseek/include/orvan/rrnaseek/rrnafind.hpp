// The rRNA finder: rRNA profile models searched against a FASTA file with the long-target
// nucleotide profile search, in process. Hits covering enough of their molecule are kept,
// named, marked partial when short, sorted and returned as GFF3 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::rrnafind {

// The kingdom selects the profile file; every kingdom shares one molecule table.
class Kingdom {
 public:
  enum Value : std::uint8_t { Bac, Arc, Euk, Mito };

  constexpr Kingdom(Value value) : value_(value) {}

  // Only the first character counts, case-blind: "bac", "Bacteria" and "b" give Bac.
  static std::optional<Kingdom> parse(std::string_view word);
  // "bac", "arc", "euk", "mito".
  std::string_view word() const;
  // "bac.hmm", "arc.hmm", "euk.hmm", "mito.hmm".
  std::string_view hmm_file() const;

  constexpr Value value() const { return value_; }
  friend constexpr bool operator==(Kingdom, Kingdom) = default;

 private:
  Value value_;
};

// One kept hit.
struct RrnaHit {
  std::string seqid;
  std::string source;  // "rrnaseek:0.9"
  std::string kind;    // "rRNA"
  std::string score;   // the hit's E-value as the table wrote it
  std::string gene;    // the profile name
  std::string product;
  std::optional<std::string> note;  // partial hits only
  std::int64_t start = 0;
  std::int64_t end = 0;
  char strand = '+';
};

// The profile file of the kingdom: `folder`/<file> when given, then ./db, ../db, the running
// program's own install (beside the folder of its executable: databases/rrnaseek, as a bundle's
// <bundle>/bin and <bundle>/databases/rrnaseek, then share/rrnaseek, as the engine's local
// <root>/build/bin and <root>/build/share/rrnaseek), /usr/local/share/rrnaseek/db and
// /usr/share/rrnaseek/db. The first existing regular file (links followed) wins; nothing when
// none exists.
std::optional<std::filesystem::path> find_hmm_db(Kingdom kingdom, const std::optional<std::filesystem::path>& folder);
// The same with the executable's folder given (empty: no install folder is looked at).
std::optional<std::filesystem::path> find_hmm_db(Kingdom kingdom, const std::optional<std::filesystem::path>& folder,
                                                 const std::filesystem::path& program_folder);

// With more than one thread the models of the file are searched side by side in at most this
// many parts, named "part-<i>.hmm" and "part-<i>.tblout" (i from 0) in the table's folder and
// removed once read.
inline constexpr std::size_t kMaxParts = 8;

// Searches both strands of every sequence of `fasta_path` with every model of `hmm_path` and
// returns the GFF3 text of the kept hits, the same whatever the thread count. The hit table is
// written to `table_path` when given (a caller's private folder), else into a private folder
// made for the call; it is removed once read. Throws base::Error carrying one message: "nprofeng lib call failed: {}",
// "read tblout {}: {}" or "bad nprofeng output: {}".
std::string run(const std::string& hmm_path, const std::string& fasta_path, std::uint32_t threads,
                const std::filesystem::path& table_path = {});

}  // namespace orvan::rrnafind
