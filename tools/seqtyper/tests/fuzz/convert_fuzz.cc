// Coverage-guided fuzzing of the format converter: any bytes, plain or compressed, in any of
// its formats (GenBank, EMBL, GFF, FASTA, FASTQ, GFA, alignments, PDB), must be converted or
// refused with a base::Error, never crash; a conversion's output is FASTA text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/seqconv/convert.hpp"

using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("seqconv-fuzz-");
  const auto in = folder.path() / "input";
  orvan::fuzz::write_file(in, std::string_view(reinterpret_cast<const char*>(data), size));
  // The options the typing program converts with, and one that rewrites the letters.
  orvan::seqconv::ConvertOptions plain;
  orvan::seqconv::ConvertOptions cleaned;
  cleaned.clean = true;
  cleaned.uppercase = true;
  cleaned.strip_description = true;
  for (const auto& options : {plain, cleaned}) {
    std::string out, log;
    try {
      orvan::seqconv::convert_file_verbose(in, out, &log, options);
    } catch (const orvan::base::Error&) {
      continue;
    }
    require(out.empty() || out.front() == '>');
  }
  return 0;
}
