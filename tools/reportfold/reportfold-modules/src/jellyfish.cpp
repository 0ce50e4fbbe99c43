// The k-mer counter's histograms ("<multiplicity> <count>" lines): per sample named after the
// file's folder, the k-mer occurrences at each multiplicity, the last line's bin left out.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

const ModuleLog kJellyfishLog("jellyfish");

constexpr const char* kJellyfishComment =
    "A k-mer is a substring of length k, and counting the occurrences of all such substrings \n"
    "           is a central step in many analyses of DNA sequence. JELLYFISH can count k-mers using an order of \n"
    "           magnitude less memory and an order of magnitude faster than other k-mer counting packages by using \n"
    "           an efficient encoding of a hash table and by exploiting the \"compare-and-swap\" CPU instruction to \n"
    "           increase parallelism.";

constexpr const char* kJellyfishHelp =
    "A possible way to assess the complexity of a library even in\n"
    "absence of a reference sequence is to look at the kmer profile of the reads.\n"
    "The idea is to count all the kmers (_i.e._, sequence of length `k`) that occur\n"
    "in the reads. In this way it is possible to know how many kmers occur\n"
    "`1,2,.., N` times and represent this as a plot.\n"
    "This plot tell us for each x, how many k-mers (y-axis) are present in the\n"
    "dataset in exactly x-copies.\n"
    "\n"
    "In an ideal world (no errors in sequencing, no bias, no  repeated regions)\n"
    "this plot should be as close as  possible to a gaussian distribution.\n"
    "In reality we will always see a peak for `x=1` (_i.e._, the errors)\n"
    "and another peak close to the expected coverage. If the genome is highly\n"
    "heterozygous a second peak at half of the coverage can be expected.";

}  // namespace

JellyfishModule::JellyfishModule()
    : GroupCModule(BaseReportfoldModule("jellyfish", "Jellyfish", "jellyfish", "https://github.com/gmarcais/Jellyfish",
                                        "Counting k-mers in DNA.", kJellyfishComment,
                                        "10.1093/bioinformatics/btr011")) {}

// The reading is left to read_folder_records, which is given a callback for lines and one for
// finishing a record. Both capture last_bin by reference: the line callback writes it and the
// finishing callback uses it, so it has to outlive the call.
std::optional<std::string> JellyfishModule::run() {
  // Every line is read into the record; the multiplicity of the file's last line is then left out.
  std::int64_t last_bin = 0;
  FolderRecords how;
  how.log = &kJellyfishLog;
  // Removes the bin named by the last line. For the lines "1 500", "2 300" and "10001 42" the
  // record ends up with 500 under "1" and 600 under "2", and the bin 10001 is gone. Setting
  // last_bin back to 0 keeps one file's last bin from being erased from the next file's record.
  how.finish = [&last_bin](Json& record) {
    record.erase(std::to_string(last_bin));
    last_bin = 0;
  };
  read_folder_records(
      base, "jellyfish", samples,
      [&last_bin](std::string_view line, Json& record, const std::string&) {
        // Set before the checks below, so that it follows every line, including one that adds
        // nothing to the record. A line without a space is read whole, and one that does not start
        // with a number gives 0.
        last_bin = strict_int(line.substr(0, line.find(' '))).value_or(0);
        const auto fields = split_at(line, ' ');
        if (fields.size() < 2) return;
        const auto bin = strict_int(fields[0]);
        const auto count = strict_float(fields[1]);
        // The stored value is occurrences, not distinct k-mers: "3 1000" means 1000 k-mers seen
        // three times each, so 3000 is stored under "3". The product is taken in floating point,
        // which avoids integer overflow for large histograms. A line whose bin or count does not
        // read is skipped.
        if (bin && count) record[std::to_string(*bin)] = float_json(static_cast<double>(*bin) * *count);
      },
      how);
  // Ignored samples are dropped before the emptiness test, so a run in which all of them are
  // ignored reports no samples.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kJellyfishLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " jellyfish reports");
  save_sample_table(base, samples, "jellyfish");
  Section section("K-mer plot", "jellyfish_kmer_plot", "Jellyfish_kmer_plot", "jellyfish");
  section.description = "The K-mer plot lets you estimate library complexity and coverage from k-mer content.";
  section.helptext = kJellyfishHelp;
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_jellyfish() { return std::make_unique<JellyfishModule>(); }

}  // namespace orvan::reportfold::modules
