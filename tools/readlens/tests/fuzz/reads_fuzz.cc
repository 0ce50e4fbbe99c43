// Coverage-guided fuzzing of readlens's read files: any bytes, read as SAM, as BAM and as
// FASTQ (the reader is chosen by the file name), must give reads or be refused with a
// base::Error, never crash.
#include <htslib/hts.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/readlens/sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("readlens-fuzz-");
  // The library's own complaints about damaged files would fill the log.
  static const bool quiet = (hts_set_log_level(HTS_LOG_OFF), true);
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"reads.sam", "reads.bam", "reads.fastq"}) {
    const auto path = folder.path() / name;
    orvan::fuzz::write_file(path, bytes);
    try {
      auto reader = orvan::readlens::open_sequence_file(path, false);
      orvan::readlens::Sequence read;
      for (int n = 0; n < 10000 && reader->next(read); ++n) {
      }
    } catch (const orvan::base::Error&) {
    }
  }
  return 0;
}
