// Command line of anchormap.
#include "orvan/base/cli.hpp"

#include <cstdio>

#include "orvan/anchormap_cli/run.hpp"
#include "orvan/base/error.hpp"

namespace orvan::anchormap_cli {

// Turns the command line into RunOptions, hands them to run and maps the outcome to an exit
// status. Paths are parsed as plain strings and copied into the options once parsing has
// succeeded. The closing statistics go to standard error, which keeps standard output free for PAF
// lines.
int main_entry(int argc, char** argv) {
  base::cli::App app{"anchormap: maps long reads or contigs onto reference sequences", "anchormap"};
  app.footer("Writes one PAF line per mapping (an unmapped query gets one line with '*' as its target).");
  RunOptions opt;
  std::string reference;
  std::vector<std::string> queries;
  std::string output = "-";
  app.add_option("reference", reference, "Reference sequences (FASTA, may be compressed)")->required();
  app.add_option("queries", queries, "Reads or contigs (FASTA or FASTQ, may be compressed)")->required();
  app.add_option("-x,--preset", opt.preset,
                 "Settings preset: lr, map-ont, map-pb, map-hifi, lr:hq, asm5, asm10, asm20, sr, splice, ...");
  app.add_flag("-c,--cigar", opt.cigar, "Align at base level and print the cg tag");
  app.add_flag("--cs", opt.cs, "Print the cs tag (short form); implies -c");
  app.add_flag("--cs-long", opt.cs_long, "Print the cs tag in its long form; implies -c");
  // Stays an empty optional when not given, so that run can tell "absent" from a number and keep
  // the preset's bound.
  app.add_option("--max-seed-occ", opt.max_seed_occ,
                 "Seeds occurring more often in the reference are ignored (default: the preset's bound, else 100)")
      ->check(base::cli::range(1, 1 << 30));
  // A typed 0 is refused; the 0 that means every core comes only from leaving the option out.
  app.add_option("-t,--threads", opt.threads, "Threads (default: every core)")->check(base::cli::range(1, 4096));
  app.add_option("-o,--output", output, "Output file ('-': standard output)")->capture_default_str();
  try {
    app.parse_unknown_first(argc, argv);
  } catch (const base::cli::ParseError& e) {
    // A parse end that the library rates 0 stays a success. Its other codes all become 2, so 1 is
    // left for failures of run.
    return app.exit(e) == 0 ? 0 : 2;
  }
  opt.reference = reference;
  for (const auto& q : queries) opt.queries.emplace_back(q);
  opt.output = output;
  try {
    const RunStats st = run(opt);
    std::fprintf(stderr, "anchormap: %llu queries, %llu mapped, %llu mapping lines\n",
                 static_cast<unsigned long long>(st.queries), static_cast<unsigned long long>(st.mapped),
                 static_cast<unsigned long long>(st.lines));
  } catch (const base::Error& e) {
    std::fprintf(stderr, "anchormap: error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // Catches what is not a base::Error, such as std::bad_alloc, with the same message form and
    // status.
    std::fprintf(stderr, "anchormap: error: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace orvan::anchormap_cli
