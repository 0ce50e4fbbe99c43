// Coverage-guided fuzzing of asmqual's reader of assemblies. The first byte picks the file's form
// (plain, gzip bytes, or text cut into gzip members); the reader walks it record by record, whole
// and as a length table. Anything is read or refused with a FASTA error; the records agree between
// the whole read and the walk, and the members' form reads as the plain text does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fasta_support.hpp"
#include "orvan/asmqual/fasta.hpp"

namespace aq = orvan::asmqual;

namespace {

// The records of a file, or nothing when the reader refuses it.
std::optional<std::vector<aq::FastaRecord>> records_of(const std::filesystem::path& path) {
  try {
    return aq::read_fasta_one_time(path);
  } catch (const aq::FastaError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("asmqual-fasta-fuzz-");
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto path = aq::fuzz::write_input(folder.path(), data[0], text);
  const auto whole = records_of(path);
  // Record by record: the same records up to a refusal, then the end.
  try {
    aq::FastaIter it(aq::open_fasta(path));
    std::size_t n = 0;
    bool failed = false;
    while (true) {
      std::optional<aq::FastaRecord> r;
      try {
        r = it.next();
      } catch (const aq::FastaError&) {
        failed = true;
        orvan::fuzz::require(!it.next());
        break;
      }
      if (!r) break;
      if (whole) {
        orvan::fuzz::require(n < whole->size() && (*whole)[n].name == r->name && (*whole)[n].seq == r->seq);
      }
      ++n;
    }
    orvan::fuzz::require(failed == !whole);
    if (whole) orvan::fuzz::require(n == whole->size());
  } catch (const aq::FastaError&) {
    orvan::fuzz::require(!whole);  // refused on opening
  }
  try {
    (void)aq::get_chr_lengths_from_fastafile(path);
  } catch (const aq::FastaError&) {
  }
  // The text cut into members reads as the same text plain.
  if (data[0] % 3 == 2) {
    const auto plain = aq::fuzz::write_input(folder.path(), 0, text);
    const auto expected = records_of(plain);
    orvan::fuzz::require(expected.has_value() == whole.has_value());
    if (expected) {
      orvan::fuzz::require(expected->size() == whole->size());
      for (std::size_t i = 0; i < expected->size(); ++i) {
        orvan::fuzz::require((*expected)[i].name == (*whole)[i].name && (*expected)[i].seq == (*whole)[i].seq);
      }
    }
  }
  return 0;
}
