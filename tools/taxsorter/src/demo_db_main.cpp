// taxsorter-demodb: writes the demo classification database (and, on request, reads simulated
// from its taxa) for tests and the demo. Real databases come from outside.
#include <cstdio>
#include <exception>
#include <string>

#include "orvan/base/atomic_file.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "orvan/taxsorter/environment.hpp"

int main(int argc, char** argv) {
  using namespace orvan::taxsorter;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n");
    return 2;
  }
  try {
    const std::string folder = argv[1];
    const auto taxa = dbwriter::build_demo_database(folder);
    if (argc == 3) {
      const auto per_taxon = parse_u64(argv[2]);
      if (!per_taxon) throw std::runtime_error("READS_PER_TAXON must be a number");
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
