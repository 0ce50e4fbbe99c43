#include "runner/stage_writes.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/sample_pipeline.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kMiB = 1ULL << 20;
// An isolate's assembly, from reads whose genome is not known before the run: at most the bases
// of its reads, and never more than the largest bacterial genomes (about 16 Mb).
constexpr std::uint64_t kLargestGenomeBases = 16'000'000;

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}
// `tenths` tenths of `bytes`, rounded up.
std::uint64_t tenths(std::uint64_t bytes, std::uint64_t count) { return add(times(bytes, count), 9) / 10; }

// The bytes of every regular file below `folder` (0 when it cannot be read: the database checks
// say why).
std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_error;
    if (it->is_regular_file(size_error)) {
      const auto size = it->file_size(size_error);
      if (!size_error) total = add(total, size);
    }
  }
  return total;
}

}  // namespace

// Each formula bounds what the stage wrote on real data: the two Klebsiella genomes of the data
// packages (5.68 and 5.47 Mb, 7 and 2 contigs) and the demo read pair (2 × 50,200 reads of
// 125 bases, 7.45 MB of gzip, a 0.21 Mb assembly), measured as the files each stage leaves in
// the sample's folder and as the volume's peak while the stage ran alone. A is the assembly's
// bases, R the reads' bases, S the inputs' stored bytes. Every stage has at least 1 MiB, for its
// two logs, its small tables and the blocks of its files.
StageDisk stage_disk(const std::string& name, const SampleSizes& s) {
  const std::uint64_t a = s.contig_bases;
  StageDisk disk;
  if (name == "readlens_raw" || name == "readlens_clean") {
    // Its page and archive: 0.34 MB a read file, whatever its length.
    disk.kept = times(2 * kMiB, s.files);
  } else if (name == "readscrub") {
    // The trimmed reads (1.15 S as gzip from gzip inputs, less from plain ones), its page (4.6 MB)
    // and its report.
    disk.kept = add(tenths(s.stored_bytes, 15), 8 * kMiB);
  } else if (name == "taxsorter") {
    // One line a read pair or contig, with its k-mer runs: 77 bytes a pair of 2 × 125 bases, 44 KB
    // for the 7 contigs of 5.68 Mb.
    disk.kept = add(times(s.records, 64), s.bases / 8);
  } else if (name == "reportfold") {
    // Its page, which holds the trimmer's, and the page's data: 5.5 MB.
    disk.kept = 16 * kMiB;
  } else if (name == "graphasm") {
    // Contigs, scaffolds and each k's graphs: 16.4 A; while it runs, 0.93 R more.
    disk.kept = times(a, 20);
    disk.scratch = add(s.bases, 4 * kMiB);
  } else if (name == "molbench") {
    // The filtered contigs: 1.02 A.
    disk.kept = tenths(a, 11);
  } else if (name == "asmqual") {
    // Its reports and viewers: 1.17 MB at 5.7 Mb, 1.2 MB at 0.2 Mb.
    disk.kept = add(a / 4, 4 * kMiB);
  } else if (name == "annotwell") {
    // The engine's copy of the contigs it reads (1.02 A), then its contigs, genes, proteins,
    // features and tables (4.64 A); the GenBank record and the submission file, when written,
    // each hold the contigs and their features again (taken as 2.5 A each, beyond what was seen).
    disk.kept = add(tenths(a, 65), 4 * kMiB);
    if (s.genbank_outputs) disk.kept = add(disk.kept, times(a, 5));
  } else if (name == "mlst") {
    // A line kept; while it runs, its search's scratch: 1.23 A.
    disk.scratch = add(tenths(a, 15), kMiB);
  } else if (name == "markerhuntplus") {
    // A table kept; while it runs, the translated contigs and its searches' scratch: 0.17 A.
    disk.scratch = add(a / 2, kMiB);
  } else if (name == "refhits") {
    // Its tables and the reads that match a template (a small part of them); while it runs,
    // 0.54 R.
    disk.kept = s.bases / 20;
    disk.scratch = add(s.bases, kMiB);
  } else if (name.starts_with("contigscreen_")) {
    // A table kept; while it runs, its search's scratch: 0.05 A.
    disk.scratch = add(a / 4, kMiB);
  } else if (name == "cardmatch") {
    // The search results it keeps beside its table: 21 A for a genome (77 MB of search results,
    // 18 MB of potential genes, the contigs and their ORFs again); its copy of the models and
    // the search database it builds from them, 1.48 times the models.
    // While it runs, 0.3 A more.
    disk.kept = add(times(a, 24), times(s.card_database_bytes, 2));
    disk.scratch = a / 2;
  } else if (name == "mutscan") {
    // Its tables and its search's folder: 67 KB.
    disk.kept = 2 * kMiB;
  } else {
    // A stage of no measure here: as much as the largest of a genome's.
    disk.kept = times(a, 24);
  }
  disk.kept = std::max(disk.kept, kMiB);
  return disk;
}

std::vector<SampleSizes> sample_sizes(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs) {
  std::uint64_t card = 0;
  bool genbank = false;
  if (request.ready_pipeline) {
    const auto found = request.ready_pipeline->databases.find("card");
    if (found != request.ready_pipeline->databases.end()) card = folder_bytes(found->second.directory);
    genbank = request.ready_pipeline->tools.contains("tbl2asn");
  }
  std::vector<SampleSizes> sizes;
  for (std::size_t i = 0; i < request.samples.size() && i < inputs.size(); ++i) {
    SampleSizes s;
    s.reads = request.samples[i].input_kind != "fasta";
    s.files = inputs[i].size();
    for (const ValidatedFile& file : inputs[i]) {
      s.stored_bytes = add(s.stored_bytes, file.size_bytes);
      s.bases = add(s.bases, file.bases);
    }
    // The two files of a pair count the same pairs.
    if (!inputs[i].empty()) s.records = inputs[i].front().records;
    if (!s.reads) {
      for (std::size_t k = 1; k < inputs[i].size(); ++k) s.records = add(s.records, inputs[i][k].records);
    }
    s.contig_bases = s.reads ? std::min(s.bases, kLargestGenomeBases) : s.bases;
    s.card_database_bytes = card;
    s.genbank_outputs = genbank;
    sizes.push_back(s);
  }
  return sizes;
}

StageWritesNeed estimate_stage_writes(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs) {
  const std::vector<SampleSizes> sizes = sample_sizes(request, inputs);
  StageWritesNeed need;
  std::uint64_t scratch = 0;
  for (const PlannedStage& planned : list_planned_stages(request)) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (request.samples[i].sample_id != planned.sample_id) continue;
      const StageDisk disk = stage_disk(planned.name, sizes[i]);
      need.stages += 1;
      need.kept_bytes = add(need.kept_bytes, disk.kept);
      scratch = std::max(scratch, disk.scratch);
    }
  }
  // The sample's documents at its end (results, taxonomy, phenotypes): 0.25 MB for 5.7 Mb.
  for (const SampleSizes& s : sizes) need.kept_bytes = add(need.kept_bytes, add(s.contig_bases / 10, kMiB));
  need.scratch_bytes = scratch;
  need.bytes = add(need.kept_bytes, scratch);
  return need;
}

}  // namespace orvan::engine
