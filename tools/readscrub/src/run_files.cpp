#include "orvan/readscrub/run_files.hpp"

#include "orvan/base/output_set.hpp"

namespace orvan::readscrub {

void declare_run_files(const Options& o, base::OutputSet& set, bool reports) {
  for (const std::string* in :
       {&o.in1, &o.in2, &o.adapter.adapter_fasta, &o.index_filter.index1_file, &o.index_filter.index2_file}) {
    if (!in->empty()) set.add_input(*in);
  }
  const auto add = [&](const std::string& path) {
    if (!path.empty()) set.add_output(path);
  };
  // Single-end reads go to the standard output instead of out1 when asked.
  const bool out1_written = !o.out1.empty() && (o.paired() || !o.to_stdout);
  if (o.split_applies() && out1_written) {
    // Numbered names are made as the files fill; each is checked when it is opened.
    set.check_folder(o.out1);
    if (o.paired() && !o.out2.empty()) set.check_folder(o.out2);
  } else {
    if (out1_written) add(o.out1);
    if (o.paired()) add(o.out2);
  }
  add(o.failed_out);
  if (o.paired()) {
    add(o.unpaired1);
    // The second unpaired name defaults to the first: one file then takes both.
    if (o.unpaired2 != o.unpaired1) add(o.unpaired2);
    if (o.merge.enabled) add(o.merge.merged_out);
    add(o.overlapped_out);
  }
  if (reports) {
    add(o.json);
    add(o.html);
  }
}

}  // namespace orvan::readscrub
