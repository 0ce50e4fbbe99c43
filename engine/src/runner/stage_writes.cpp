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

constexpr std::uint64_t kKiB = 1ULL << 10;
constexpr std::uint64_t kMiB = 1ULL << 20;
// An isolate's assembly from reads, whose genome is not known before the run, is never larger
// than the largest bacterial genomes (about 16 Mb): the bundle's databases hold no genome's length
// that would bound it closer, and a sample of a species they do not hold is still assembled.
constexpr std::uint64_t kLargestGenomeBases = 16'000'000;
// Nor larger than its reads' bases over the depth the assembler needs to join them into contigs
// of 500 bases, which the stages after it read. Over the first 1,000 to 50,200 pairs of the demo
// read pair (a 0.23 Mb genome at 1 to 54x), the reads held at least 5.8 times the assembly's bases
// (5.8 at 3,000 pairs, 3.2x; 6.4 at 2,000, 6.6 at 4,000, 7.4 at 5,000, 12 at 1,000, 26 at 20,000,
// 69 at 50,200), and 14 times at 300,000 pairs simulated from a 5.4 Mb genome (13x).
constexpr std::uint64_t kAssemblyDepth = 5;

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

// Each formula bounds what the stage wrote on real data, measured by bench/engine/stage-writes.py
// (the volume's used blocks polled through whole runs on a file system of their own, and what each
// stage's folder holds at the end): two 300 kb slices of the Klebsiella example genomes, the two
// genomes whole (5.68 and 5.47 Mb, 7 and 2 contigs), the demo read pair (2 × 50,200 reads of 125
// bases, 7.45 MB of gzip, a 0.18 Mb assembly) and its first 1,000 to 20,000 pairs, and 300,000
// pairs simulated from a Klebsiella genome (26.3 MB of gzip, a 5.2 Mb assembly). A is the
// assembly's bases, R the reads' bases, S the inputs' stored bytes. Each stage has at least 64 KiB,
// for its small tables and the blocks of its files.
StageDisk stage_disk(const std::string& name, const SampleSizes& s) {
  const std::uint64_t a = s.contig_bases;
  StageDisk disk;
  if (name == "readlens_raw" || name == "readlens_clean") {
    // Its page and archive: 0.36 MB a read file, whatever its length.
    disk.kept = times(512 * kKiB, s.files);
  } else if (name == "readscrub") {
    // The trimmed reads (1.21 S as gzip from gzip inputs, less from plain ones), its page and its
    // report: 4.7 MB and the reads (5.3 MB at S = 0.49 MB, 8.2 MB at 3.6 MB, 31.8 MB at 26.3 MB).
    disk.kept = add(tenths(s.stored_bytes, 13), 5 * kMiB);
  } else if (name == "taxsorter") {
    // One line a read pair or contig, with its k-mer runs: 81 bytes a pair of 2 × 125 bases (24.3
    // MB for 300,000 pairs), 44 KB for the 7 contigs of 5.68 Mb.
    disk.kept = add(times(s.records, 96), s.bases / 64);
  } else if (name == "reportfold") {
    // Its page, which holds the trimmer's, and the page's data: 5.56 to 5.59 MB whatever the reads.
    disk.kept = 6 * kMiB + 512 * kKiB;
  } else if (name == "graphasm") {
    // Contigs, scaffolds and each k's graphs: 20.8 A (demo), 21 A at 3,000 and 20,000 pairs,
    // 15.4 A at 300,000, and some 1 MB however few the reads. While it runs, its scratch beside
    // them: 0.35 R (demo), 0.54 R (20,000 pairs), 1.54 R (300,000 simulated pairs, whose every
    // read error is a k-mer of its own).
    disk.kept = add(times(a, 20), kMiB);
    disk.scratch = add(times(s.bases, 2), 4 * kMiB);
  } else if (name == "molbench") {
    // The filtered contigs: 1.02 A.
    disk.kept = tenths(a, 11);
  } else if (name == "asmqual") {
    // Its reports and viewers: 1.79 to 1.84 MB from 0.18 to 5.68 Mb.
    disk.kept = add(a / 16, 2 * kMiB);
  } else if (name == "annotwell") {
    // The engine's copy of the contigs it reads (1.02 A), then its contigs, genes, proteins,
    // features and tables (4.6 to 4.7 A from 0.3 to 5.68 Mb); the GenBank record and the
    // submission file, when written, each hold the contigs and their features again (taken as
    // 2.5 A each, beyond what was seen).
    disk.kept = add(tenths(a, 65), 256 * kKiB);
    if (s.genbank_outputs) disk.kept = add(disk.kept, times(a, 5));
  } else if (name == "mlst") {
    // A line kept; while it runs, its search's scratch: 1.0 to 1.2 A at 5.2 to 5.7 Mb, 0.52 to
    // 0.55 MB at 0.3 Mb.
    disk.scratch = add(tenths(a, 15), 256 * kKiB);
  } else if (name == "markerhuntplus") {
    // A table kept; while it runs, the translated contigs and its searches' scratch: 0.17 A.
    disk.scratch = add(a / 2, 256 * kKiB);
  } else if (name == "refhits") {
    // Its tables and the reads that match a template (74 KB for 300,000 pairs); while it runs,
    // 0.53 R (demo), 0.53 R (20,000 pairs), 0.48 R (300,000 pairs).
    disk.kept = add(s.bases / 200, 64 * kKiB);
    disk.scratch = add(tenths(s.bases, 7), 256 * kKiB);
  } else if (name.starts_with("contigscreen_")) {
    // A table kept; while it runs, its search's scratch: 0.05 A.
    disk.scratch = add(a / 4, 256 * kKiB);
  } else if (name == "cardmatch") {
    // The search results it keeps beside its table: 20 to 23 A (6.1 to 6.9 MB at 0.3 Mb, 105 MB at
    // 5.2 Mb, 120 MB at 5.68 Mb); its copy of the models and the search database it builds from
    // them, 1.48 times the models.
    disk.kept = add(add(times(a, 25), times(s.card_database_bytes, 3) / 2), kMiB);
  } else if (name == "mutscan") {
    // Its tables and its search's folder: 33 KB at 0.3 Mb, 53 to 70 KB at 5.47 and 5.68 Mb, 0.45 MB
    // at 5.2 Mb.
    disk.kept = add(a / 4, 128 * kKiB);
  } else {
    // A stage of no measure here: as much as the largest of a genome's.
    disk.kept = times(a, 25);
  }
  disk.kept = std::max(disk.kept, 64 * kKiB);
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
    s.contig_bases = s.reads ? std::min(s.bases / kAssemblyDepth, kLargestGenomeBases) : s.bases;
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
  // The sample's documents at its end (results, taxonomy, phenotypes) and its stages' logs:
  // 0.07 MB at 0.3 Mb, 0.25 MB at 5.7 Mb, and 40 to 100 KB of logs.
  for (const SampleSizes& s : sizes) {
    need.kept_bytes = add(need.kept_bytes, add(s.contig_bases / 10, 256 * kKiB));
  }
  need.scratch_bytes = scratch;
  need.bytes = add(need.kept_bytes, scratch);
  return need;
}

}  // namespace orvan::engine
