// Coverage-guided fuzzing of the protein database reader. Any bytes must be refused with an
// IoError or read back into records that write out to exactly the same file (up to the end of its
// index: the reader leaves what follows unread): a damaged file never comes back as altered
// proteins.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "orvan/protscan/psdb.hpp"

using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("protscan-fuzz-");
  const auto in = folder.path() / "in.psdb";
  const auto out = folder.path() / "out.psdb";
  const std::vector<std::uint8_t> bytes(data, data + size);
  orvan::fuzz::write_file(in, bytes);
  try {
    const auto [header, records] = orvan::protscan::read_all_sequences(in.string());
    orvan::protscan::make_db(out.string(), records, header.build);
    // Versions 2 and 4 are read; the writer always writes version 3 (bytes 12 to 15). The second
    // header's size field (bytes 40 to 47) and its reserved fields (bytes 64 to 95) are not read:
    // the writer writes 48 and zeros there.
    const auto written = orvan::fuzz::read_file<std::vector<std::uint8_t>>(out);
    require(written.size() <= bytes.size());
    std::vector<std::uint8_t> want(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written.size()));
    want[12] = 3;
    want[13] = want[14] = want[15] = 0;
    for (std::size_t i = 40; i < 48; ++i) want[i] = i == 40 ? 48 : 0;
    for (std::size_t i = 64; i < 96; ++i) want[i] = 0;
    require(written == want);
  } catch (const orvan::protscan::IoError&) {
  }
  return 0;
}
