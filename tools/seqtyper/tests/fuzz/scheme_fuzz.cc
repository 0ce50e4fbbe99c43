// Coverage-guided fuzzing of the typing data reader: any bytes as a scheme's profile table
// must load or be refused with a base::Error, and every profile loaded must be found again by
// its allele signature; the data folder's listings must be made from it without a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/seqtyper/pubmlst.hpp"
#include "orvan/seqtyper/scheme.hpp"

using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvan::fuzz::ScratchFolder folder("seqtyper-fuzz-");
  static const bool made = std::filesystem::create_directories(folder.path() / "scheme");
  (void)made;
  orvan::fuzz::write_file(folder.path() / "scheme" / "scheme.txt",
                          std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const auto scheme = orvan::seqtyper::Scheme::load(folder.path(), "scheme");
    for (const auto& [signature, type] : scheme.profiles) {
      require(scheme.sequence_type(signature) == (type.empty() ? "-" : type));
    }
    (void)scheme.num_alleles();
    const auto listing = orvan::seqtyper::PubMlst::discover(folder.path());
    (void)listing.list_line();
    (void)listing.longlist_rows();
    (void)listing.info_rows();
  } catch (const orvan::base::Error&) {
  }
  return 0;
}
