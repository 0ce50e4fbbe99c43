// Coverage-guided fuzzing of protscan's other readers of outside input. The first byte picks
// what the other bytes stand for: a protein FASTA database (read whole and in blocks), a
// nucleotide FASTA query, or the ASN.1 definition lines of a search volume's header file.
// Anything must be read or refused with an error, never crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/volume.hpp"

namespace ps = orvan::protscan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("protscan-files-fuzz-");
  const std::string path = (folder.path() / "input").string();
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        orvan::fuzz::write_file(path, bytes);
        (void)ps::FastaFile::open(path).read_all();
        ps::FastaSequenceFile blocks(ps::FastaFile::open(path));
        while (blocks.load_block(64).total_letters > 0) {
        }
        break;
      }
      case 1: {
        orvan::fuzz::write_file(path, bytes);
        auto reader = ps::DnaFastaFile::open(path);
        while (reader.read_record()) {
        }
        break;
      }
      default:
        (void)ps::asn::decode(bytes);
        for (const auto& line : ps::parse_def_line_set(bytes)) (void)line.primary_id();
        break;
    }
  } catch (const orvan::base::Error&) {
    // IoError and DecodeError among them: the input is refused.
  }
  return 0;
}
