// taxsorter-demodb: writes the demo classification database (and, on request, reads simulated
// from its taxa) for tests and the demo. Real databases come from outside.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "orvan/taxsorter/environment.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  using namespace orvan::taxsorter;
  static constexpr const char* kUsage =
      "usage: taxsorter-demodb FOLDER [READS_PER_TAXON]\n"
      "  --kaptive DIR  also write Klebsiella pneumoniae, from DIR's exact_match assembly\n";
  // Options are looked at before anything is written, so that "--help" never becomes a folder.
  std::vector<std::string> positional;
  std::string kaptive;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--kaptive") {
      if (i + 1 == argc || argv[i + 1][0] == '-' || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "taxsorter-demodb: --kaptive needs a folder\n%s", kUsage);
        return 2;
      }
      kaptive = argv[++i];
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "taxsorter-demodb: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    positional.emplace_back(a);
  }
  if (positional.size() != 1 && positional.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    const std::string& folder = positional[0];
    std::optional<std::uint64_t> per_taxon;
    if (positional.size() == 2) {
      per_taxon = parse_u64(positional[1]);
      if (!per_taxon) throw std::runtime_error("READS_PER_TAXON must be a number, not \"" + positional[1] + "\"");
    }
    const std::string r1 = folder + "/demo_R1.fastq", r2 = folder + "/demo_R2.fastq";
    const auto taxa = dbwriter::build_demo_database(
        folder, kaptive, per_taxon ? std::vector<std::string>{r1, r2} : std::vector<std::string>{});
    if (per_taxon) {
      const auto reads = dbwriter::simulate_reads(taxa, *per_taxon, 150, true, 1);
      // Names made in the folder, as the database's: a link found at one is replaced.
      orvan::base::OutputSet outputs;
      outputs.add_own_output(r1);
      outputs.add_own_output(r2);
      outputs.write(r1, reads.r1);
      outputs.write(r2, reads.r2);
      outputs.commit();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "taxsorter-demodb: %s\n", e.what());
    return 2;
  }
  return 0;
}
