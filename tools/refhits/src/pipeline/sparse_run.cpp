#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/filebuff.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/query_input.hpp"
#include "orvan/refhits/sparse_count.hpp"

namespace orvan::refhits::sparse_count {

std::uint64_t run(const MappingOptions& o, std::ostream& err, const HashMapRefhits& map, KmerCounts& counts,
                  std::uint64_t& positions) {
  std::vector<std::string> inputs = o.single_end_files;
  if (!o.paired_end_files.empty()) {
    err << "Paired end information is not considered in Sparse mode.\n";
    inputs.insert(inputs.end(), o.paired_end_files.begin(), o.paired_end_files.end());
  }
  if (!o.interleaved_files.empty()) {
    err << "Interleaved information is not considered in Sparse mode.\n";
    inputs.insert(inputs.end(), o.interleaved_files.begin(), o.interleaved_files.end());
  }
  if (inputs.empty()) inputs.push_back("--");

  // The QC report takes its name only once it is whole; a run that fails first leaves none.
  std::unique_ptr<ReplacingFile> json;
  std::unique_ptr<QcStats> qc;
  if (o.qc_level >= 1) {
    json = std::make_unique<ReplacingFile>(o.output_prefix + ".json");
    if (o.qc_level > 1) throw base::Error("native C export memory requires Linux x86_64");
    qc = std::make_unique<QcStats>();
  }

  const auto& table = letter_table();
  const TrimOptions trim{o.min_length,         o.max_length,      o.min_phred,
                         o.min_internal_phred, o.min_avg_quality, o.qc_level > 0};
  Read read = new_query_record();
  std::uint64_t kept = 0;
  std::uint32_t last_scale = 33;
  for (const std::string& path : inputs) {
    // One input open at a time: it closes at the end of this iteration. An input of no sequence
    // format (random or NUL bytes) is refused as a mapping run refuses it, not counted as one of
    // no k-mers.
    auto [in, tag] = detect_format(path, err);
    if ((tag & (kFastq | kFasta)) == 0) continue;  // empty
    const bool fastq = (tag & kFastq) != 0;
    err << "# Reading inputfile: \t" << path << '\n';
    int scale = 33;
    if (fastq) {
      scale = detect_phred(in.buffer.data() + in.pos, in.bytes - in.pos, in.old_mac);
      err << "# Phred scale:\t" << scale << '\n';
      last_scale = static_cast<std::uint32_t>(scale);
    }
    while (read_next_record(read, in, fastq, table)) {
      if (qc) ++qc->input_fragment_count;
      const Trimmed t = trim_read(read, fastq, scale, trim);
      if (qc) qc->add_read(read, fastq, static_cast<std::uint32_t>(scale), t, o.min_length, o.max_length);
      if (static_cast<std::int64_t>(t.kept) < o.min_length) continue;
      count_read_kmers(map, read.seq, t.start, t.end, counts, positions);
      ++kept;
      if (qc) ++qc->fragment_count;
    }
  }
  if (qc) {
    qc->phred_scale = last_scale;
    write_qc_json(*qc, json->get(), o);
    json->commit();
  }
  return kept;
}

}  // namespace orvan::refhits::sparse_count
