/*
 * Joins records that share an identifier across two or more inputs into one longer record, with
 * the parts in input order. run_concat first loads every input into memory while counting
 * identifiers per input, then builds the output from product, which lists every way to pick one
 * record from each input. Nothing is written until all inputs have been read, so mixing FASTA and
 * FASTQ fails before any output.
 */
#include "concat_cmd.hpp"

#include <algorithm>
#include <orvan/base/error.hpp>
#include <unordered_map>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "head_genome_cmd.hpp"

namespace orvan::molbench {

// Starts from one empty combination and extends it list by list, so the first list varies slowest:
// {0, 1} and {0, 1} give 00, 01, 10, 11. An empty list would wipe out the whole result, so the
// caller puts a placeholder in for an input that lacks the identifier.
std::vector<std::vector<std::int64_t>> product(const std::vector<std::vector<std::int64_t>>& lists) {
  std::vector<std::vector<std::int64_t>> combos{{}};
  for (const auto& list : lists) {
    std::vector<std::vector<std::int64_t>> next;
    next.reserve(combos.size() * list.size());
    for (const auto& c : combos)
      for (const std::int64_t e : list) {
        next.push_back(c);
        next.back().push_back(e);
      }
    combos = std::move(next);
  }
  return combos;
}

namespace {
constexpr std::int64_t kMissing = -1;

struct Loaded {
  std::vector<FastxRecord> records;
  std::unordered_map<std::string, std::vector<std::size_t>> index;  // identifier -> positions
};
}  // namespace

void run_concat(const std::vector<std::string>& inputs, OutputWriter& out, const ConcatOpts& o) {
  const std::size_t n = inputs.size();
  if (n < 2) throw base::Error("at least 2 files needed");
  bool fill = !o.fill.empty();
  std::vector<Loaded> files(n);  // by input position; an input without records stays empty
  std::vector<std::uint64_t> lengths(n, 0);
  std::vector<std::string> order;  // identifiers as first met
  std::unordered_map<std::string, std::vector<std::int64_t>> counts;
  int kind = -1;  // output kind: -1 not fixed, 0 FASTA, 1 FASTQ
  for (std::size_t p = 0; p < n; ++p) {
    const std::string& name = inputs[p];
    config::info("read file: " + name);
    auto in = open_reader(name);
    check_fastx_start(*in);
    Loaded& f = files[p];
    const bool fastq = read_all_records(*in, f.records, false);
    if (f.records.empty()) {
      config::warn("no seqs found in file: " + name);
      // The input keeps its position with a count of 0 for every identifier. Without the full
      // option no identifier is then complete, and nothing is written.
      continue;
    }
    config::info(std::to_string(f.records.size()) + " records loaded from file: " + name);
    // The first input that has records fixes the kind; empty ones have no say.
    if (kind == -1) kind = fastq ? 1 : 0;
    if (kind != (fastq ? 1 : 0)) throw base::Error("concatenating FASTA and FASTQ is not allowed");
    for (std::size_t i = 0; i < f.records.size(); ++i) {
      const std::string id = config::id_of(f.records[i].name);
      f.index[id].push_back(i);
      auto [it, fresh] = counts.try_emplace(id, std::vector<std::int64_t>(n, 0));
      // The hash map has no stable order, so this list is what makes the output follow first
      // appearance.
      if (fresh) order.push_back(id);
      ++it->second[p];
      if (!fill) continue;
      const std::uint64_t len = f.records[i].seq.size();
      if (i == 0) {
        lengths[p] = len;
      } else if (len != lengths[p]) {
        config::warn("records with different lengths (" + std::to_string(lengths[p]) + ", " + std::to_string(len) +
                     ") detected in file '" + name + "' , -F/--fill is disabled");
        // Filling needs one length per input, so a single mismatch turns it off for all inputs,
        // not just this one. Counting goes on, as it happens before the fill check.
        fill = false;
      }
    }
  }
  const std::uint64_t width = config::get().line_width;
  FastxRecord joined;
  std::vector<std::string> descs;
  for (const auto& id : order) {
    const auto& c = counts[id];
    if (!o.full && std::count(c.begin(), c.end(), 0) > 0) continue;
    std::vector<std::vector<std::int64_t>> lists(n);
    for (std::size_t p = 0; p < n; ++p) {
      if (c[p] == 0) lists[p] = {kMissing};
      for (std::int64_t k = 0; k < c[p]; ++k) lists[p].push_back(k);
    }
    // Repeated identifiers multiply: two records in one input and three in the next give six
    // joined records.
    for (const auto& combo : product(lists)) {
      joined.seq.clear();
      joined.qual = kind == 1 ? std::optional<std::string>(std::string()) : std::nullopt;
      descs.clear();
      for (std::size_t p = 0; p < n; ++p) {
        if (combo[p] == kMissing) {
          if (!fill) continue;
          for (std::uint64_t k = 0; k < lengths[p]; ++k) joined.seq += o.fill;
          // The fill text is repeated once per base of that input's record length, and the quality
          // grows by the same number of characters. A length of 5 with a two-letter fill adds 10
          // letters and 10 quality marks.
          if (joined.qual) joined.qual->append(lengths[p] * o.fill.size(), 'B');
          continue;
        }
        const FastxRecord& r = files[p].records[files[p].index.at(id)[static_cast<std::size_t>(combo[p])]];
        descs.push_back(description_of(r.name));
        joined.seq += r.seq;
        if (joined.qual && r.qual) joined.qual->append(*r.qual);
      }
      joined.name = id;
      // If no part has a description, the name is the bare identifier. Otherwise empty ones keep
      // their place, so "x", "" and "y" joined with "|" give "x||y". Parts absent from an input
      // add no entry at all.
      if (std::any_of(descs.begin(), descs.end(), [](const std::string& d) { return !d.empty(); })) {
        joined.name += ' ';
        for (std::size_t k = 0; k < descs.size(); ++k) {
          if (k) joined.name += o.separator;
          joined.name += descs[k];
        }
      }
      write_record(out, joined, width);
    }
  }
}

namespace {

class ConcatCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            flag_opt('f', "full", &o_.full),
            value_opt('F', "fill", "FILL", &o_.fill),
            value_opt('s', "separator", "SEPARATOR", &o_.separator),
        },
        {"fill", "separator"});
  }
  void run() override {
    // The inputs are resolved (and checked) before the output is opened.
    const auto names = resolve_inputs(inputs);
    auto out = open_writer(out_file_);
    run_concat(names, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  ConcatOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_concat_command() { return std::make_unique<ConcatCommand>(); }

}  // namespace orvan::molbench
