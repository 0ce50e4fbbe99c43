// taxsorter-demodb: writes the demo classification database (and, on request, reads simulated
// from its taxa) for tests and the demo. Real databases come from outside.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orvan/base/atomic_file.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "orvan/taxsorter/environment.hpp"

int main(int argc, char** argv) {
  using namespace orvan::taxsorter;
  static constexpr const char* kUsage = "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n";
  // Options are looked at before anything is written, so that "--help" never becomes a folder.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "taxsorter-demodb: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc != 2 && argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const std::string folder = argv[1];
    std::optional<std::uint64_t> per_taxon;
    if (argc == 3) {
      per_taxon = parse_u64(argv[2]);
      if (!per_taxon)
        throw std::runtime_error(std::string("READS_PER_TAXON must be a number, not \"") + argv[2] + "\"");
    }
    const auto taxa = dbwriter::build_demo_database(folder);
    if (per_taxon) {
      const auto reads = dbwriter::simulate_reads(taxa, *per_taxon, 150, true, 1);
      orvan::base::write_file_atomic(folder + "/demo_R1.fastq", reads.r1);
      orvan::base::write_file_atomic(folder + "/demo_R2.fastq", reads.r2);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "taxsorter-demodb: %s\n", e.what());
    return 2;
  }
  return 0;
}
