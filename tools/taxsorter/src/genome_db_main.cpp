// taxsorter-build: writes a classification database from whole genomes and a taxonomy table.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/taxsorter/genome_db.hpp"

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  using namespace orvan::taxsorter;
  static constexpr const char* kUsage =
      "usage: taxsorter-build TAXONOMY GENOMES FOLDER\n"
      "  TAXONOMY  taxon id, parent id, rank and name, tab-separated, one taxon a line\n"
      "  GENOMES   taxon id and FASTA file (plain or compressed), tab-separated, one genome a line;\n"
      "            relative paths are taken from the current folder\n"
      "  FOLDER    receives opts.tsd, taxo.tsd and hash.tsd, and tsd.set.sha256, their digests\n";
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "taxsorter-build: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    positional.emplace_back(a);
  }
  if (positional.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // One line a genome goes to the standard output once the database is built, before it is
    // switched in: refused before the build when that was closed at the start, and a line that
    // fails to reach it (a full device, a reader gone) leaves the folder as it was.
    orvan::base::claim_standard_output("the per-genome lines");
    const auto taxonomy = dbwriter::parse_taxonomy_table(orvan::base::read_file(positional[0]));
    const auto genomes = dbwriter::parse_genome_table(orvan::base::read_file(positional[1]), taxonomy, ".");
    DatabaseOptions options;
    options.k = 35;
    options.l = 31;
    dbwriter::build_genome_database(positional[2], options, taxonomy, genomes, {positional[0], positional[1]},
                                    [&](const dbwriter::Tallies& tallies) {
                                      for (std::size_t i = 0; i < tallies.size(); ++i)
                                        std::printf("%llu\t%s\t%llu sequences\t%llu bases\n",
                                                    static_cast<unsigned long long>(tallies[i].first),
                                                    genomes[i].path.c_str(),
                                                    static_cast<unsigned long long>(tallies[i].second.sequences),
                                                    static_cast<unsigned long long>(tallies[i].second.bases));
                                      orvan::base::check_standard_output();
                                    });
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "taxsorter-build: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "taxsorter-build: %s\n", e.what());
    return 2;
  }
  return 0;
}
