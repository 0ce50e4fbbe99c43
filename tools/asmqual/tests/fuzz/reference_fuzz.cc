// Coverage-guided fuzzing of asmqual's reading of a reference: its record lengths and the
// positions of its N bases (what the genome coverage and the gaps are computed from). The first
// byte picks the file's form. Anything is read or refused with a FASTA error; every N position
// read lies inside its sequence, in increasing order, and the non-N total is that of the records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fasta_support.hpp"
#include "orvan/asmqual/fasta.hpp"

namespace aq = orvan::asmqual;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("asmqual-reference-fuzz-");
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto path = aq::fuzz::write_input(folder.path(), data[0], text);
  try {
    const aq::GenomeStats stats = aq::get_genome_stats(path);
    for (const auto& [name, length] : stats.record_lengths) {
      const auto* positions = stats.n_positions.find(name);
      orvan::fuzz::require(positions != nullptr);
      std::uint64_t last = 0;
      for (auto p : *positions) {
        orvan::fuzz::require(p > last && p <= length);
        last = p;
      }
    }
    // The same records read whole: the non-N total counts every record (a repeated name keeps its
    // last record in the tables).
    std::uint64_t non_n = 0;
    for (const auto& r : aq::read_fasta_one_time(path)) {
      std::uint64_t n = 0;
      for (char c : r.seq) n += c == 'N' || c == 'n';
      non_n += r.seq.size() - n;
      orvan::fuzz::require(stats.record_lengths.find(r.name) != nullptr);
    }
    orvan::fuzz::require(non_n == stats.total_non_n);
  } catch (const aq::FastaError&) {
  }
  return 0;
}
