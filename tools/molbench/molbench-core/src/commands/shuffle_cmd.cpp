/*
 * Writes the input records in the order of a seeded permutation, by one of two roads. In memory,
 * all records are read first and then written by position. In two passes, only the names are taken
 * from the index, shuffled, and used to fetch each record from the indexed file. Both roads check
 * the count before they call shuffle_indices, and both leave finish() on the writer to
 * ShuffleCommand::run.
 */
#include "shuffle_cmd.hpp"

#include <unistd.h>

#include <limits>
#include <string_view>
#include <unordered_set>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "factories.hpp"
#include "go_rand.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench {

namespace {

// The permutation's draws take a 31-bit bound.
void check_count(std::uint64_t n) {
  // The largest count accepted is 2147483646, one below the 32-bit signed maximum.
  if (n >= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    throw base::Error("too many sequences to shuffle: " + std::to_string(n));
}

}  // namespace

// Both flags concern the index or the temporary copy, which the in-memory road does not have, so
// they are refused rather than ignored.
void check_shuffle_flags(const ShuffleOpts& o) {
  if (o.keep_temp && !o.two_pass) throw base::Error("flag -k (--keep-temp) must be used with flag -2 (--two-pass)");
  if (o.update_faidx && !o.two_pass)
    throw base::Error("flag -U (--update-faidx) must be used with flag -2 (--two-pass)");
}

// The loaded count is only reported; the permutation is drawn over records.size(), which is larger
// when names repeat.
void shuffle_collection(const std::vector<FastxRecord>& records, std::uint64_t loaded, std::int64_t seed, bool fastq,
                        OutputWriter& out) {
  config::info(std::to_string(loaded) + " sequences loaded");
  config::info("shuffle ...");
  check_count(records.size());
  const auto p = shuffle_indices(records.size(), seed);
  config::info("output ...");
  const std::uint64_t width = config::get().line_width;
  // Each position is written with its own record, so records that share a name all keep their
  // own sequences.
  for (const std::uint32_t i : p) {
    const FastxRecord& r = records[i];
    // Without the fastq flag a record still goes out as FASTQ if it carries a non-empty quality.
    if (fastq || (r.qual && !r.qual->empty()))
      write_fastq_record(out, r);
    else
      write_fasta_record(out, r, width);
  }
}

void shuffle_in_memory(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, std::int64_t seed) {
  config::info("read sequences ...");
  std::vector<FastxRecord> records;
  bool fastq = false;
  for (auto& in : inputs) {
    // The |= evaluates its right side even when fastq is already true; a short-circuiting || would
    // leave the later inputs unread.
    fastq |= read_all_records(*in, records, false, true);
    // Each reader is released once its input is consumed, so they are not all held until the
    // output is done.
    in.reset();
  }
  // The loaded count is of distinct names, though every record is written.
  std::unordered_set<std::string_view> names;
  // The views point into the records' own names, so the vector must not change while the set is in
  // use.
  for (const auto& r : records) names.insert(r.name);
  shuffle_collection(records, names.size(), seed, fastq, out);
}

void shuffle_two_pass(const std::vector<std::string>& inputs, OutputWriter& out, const ShuffleOpts& o) {
  // Declared before src and therefore destroyed after it.
  two_pass::TempCopy temp;
  const auto src = two_pass::open_indexed_input(inputs, {.update = o.update_faidx, .extra_cr = true}, temp);
  if (src.map.empty()) {
    if (o.keep_temp) temp.keep();
    return;
  }
  const auto names = two_pass::read_index_names(src.index, true);
  config::info("shuffle ...");
  check_count(names.size());
  const auto p = shuffle_indices(names.size(), o.rand_seed);
  config::info("output ...");
  for (const std::uint32_t i : p) two_pass::write_indexed_record(out, src, names[i].first);
  if (o.keep_temp) temp.keep();
}

namespace {

class ShuffleCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // The seed takes a separate negative number as its value (-s -5).
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        count_opt('s', "rand-seed", "RAND_SEED", &o_.rand_seed),
        flag_opt('2', "two-pass", &o_.two_pass),
        flag_opt('k', "keep-temp", &o_.keep_temp),
        flag_opt('U', "update-faidx", &o_.update_faidx),
    }, {"rand-seed"});
  }
  void run() override {
    check_shuffle_flags(o_);
    if (o_.two_pass) {
      const auto paths = resolve_inputs(inputs);
      // Comes before open_writer, so a refused output path has not been opened when the error is
      // thrown.
      two_pass::refuse_output_over_input(output_path(out_file_), paths);
      auto out = open_writer(out_file_);
      shuffle_two_pass(paths, *out, o_);
      out->finish();
      return;
    }
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs);
    shuffle_in_memory(readers, *out, o_.rand_seed);
    // Reached only when nothing threw; an error on the way leaves the output unfinished.
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  ShuffleOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_shuffle_command() { return std::make_unique<ShuffleCommand>(); }

}  // namespace orvan::molbench
