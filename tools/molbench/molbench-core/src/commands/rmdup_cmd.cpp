/*
 * Keeps the first record of each key and drops later ones, with one key table shared by all
 * inputs. RmdupCommand opens output and readers and calls run_rmdup, which takes identifier, name
 * or sequence as key, folds its case if asked, shortens it with compact_key and looks it up. New
 * records are written and registered at once; repeats go to the optional file of dropped records
 * and join the group of the record they repeat. The groups are written out only after the last
 * input, since they can grow until then.
 */
#include "rmdup_cmd.hpp"

#include <algorithm>
#include <orvan/base/digest.hpp>
#include <orvan/base/error.hpp>
#include <unordered_map>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {
constexpr std::size_t kPlainKeyMax = 32;

// Accepts only 0-9 and lower-case a-f: 'c' gives 12.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }
}  // namespace

std::string compact_key(std::string_view key) {
  if (key.size() <= kPlainKeyMax) return std::string(key);
  const std::string hex = base::sha256_hex(key);
  std::string k(1, '#');
  // Two digits make one byte: "4f" becomes 4 * 16 + 15 = 79.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    k.push_back(static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1])));
  return k;
}

std::uint64_t run_rmdup(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const RmdupOpts& o) {
  if (o.by_seq && o.by_name)
    throw base::Error("only one/none of the flags -s (--by-seq) and -n (--by-name) is allowed");
  if (o.only_positive_strand && !o.by_seq)
    throw base::Error("flag -s (--by-seq) needed when using -P (--only-positive-strand)");
  std::unique_ptr<OutputWriter> dropped;
  if (o.dup_seqs_file && !o.dup_seqs_file->empty()) dropped = open_writer(o.dup_seqs_file);
  const bool table = o.dup_num_file && !o.dup_num_file->empty();
  const bool both_strands = o.by_seq && !o.only_positive_strand;
  const std::uint64_t width = config::get().line_width;

  std::unordered_map<std::string, std::size_t> registered;  // key -> first-occurrence rank
  std::vector<std::vector<std::string>> groups;             // identifiers by rank, with the table only
  std::uint64_t removed = 0, kept = 0;
  FastxRecord r;
  for (auto& in : inputs) {
    RecordStream records(*in, false);
    // Settled per input before its first record, so FASTA and FASTQ inputs may be mixed and each
    // record goes out in its own input's format.
    const bool fastq = records.fastq();
    auto write = [&](OutputWriter& w, const FastxRecord& r) {
      if (fastq)
        write_fastq_record(w, r);
      else
        write_fasta_record(w, r, width);
    };
    while (records.next(r)) {
      std::string raw = o.by_seq ? r.seq : o.by_name ? r.name : config::id_of(r.name);
      if (o.ignore_case) raw = ascii_lower(std::move(raw));
      std::string key = compact_key(raw);
      auto it = registered.find(key);
      // Once "AACG" is kept, its reverse complement "CGTT" is what stands in the table. A later
      // "CGTT" is found by the first lookup, a later "AACG" by this second one. `key` is
      // overwritten on purpose: the emplace below must register this form.
      if (it == registered.end() && both_strands) {
        // The reverse strand's key is the one registered for a kept record.
        std::string rc = reverse_complement(r.seq);
        if (o.ignore_case) rc = ascii_lower(std::move(rc));
        key = compact_key(rc);
        it = registered.find(key);
      }
      if (it != registered.end()) {
        ++removed;
        if (dropped) write(*dropped, r);
        if (table) groups[it->second].push_back(config::id_of(r.name));
        continue;
      }
      write(out, r);
      // size() is taken before the insertion, so the first kept record gets rank 0. The rank
      // doubles as the index into groups, which therefore needs one push_back for each emplace.
      registered.emplace(std::move(key), registered.size());
      if (table) groups.push_back({config::id_of(r.name)});
      ++kept;
    }
  }
  if (table) {
    // Opened even when nothing was removed; the file is then left empty.
    auto counts = open_writer(o.dup_num_file);
    if (removed > 0) {
      std::vector<std::size_t> ranks;
      for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].size() > 1) ranks.push_back(i);
      // ranks starts in order of first occurrence, and the stable sort keeps that order among
      // groups of equal size. A line holds the count, a tab and the identifiers with the kept one
      // first, as in 3 and "a, b, c".
      std::stable_sort(ranks.begin(), ranks.end(),
                       [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
      for (const std::size_t i : ranks) {
        counts->write(std::to_string(groups[i].size()));
        counts->put('\t');
        for (std::size_t j = 0; j < groups[i].size(); ++j) {
          if (j) counts->write(", ");
          counts->write(groups[i][j]);
        }
        counts->put('\n');
      }
    }
    counts->finish();
  }
  config::info(std::to_string(removed) + " duplicated records removed");
  if (dropped) dropped->finish();
  return kept;
}

namespace {

class RmdupCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('n', "by-name", &o_.by_name),
        flag_opt('s', "by-seq", &o_.by_seq),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        flag_opt('P', "only-positive-strand", &o_.only_positive_strand),
        value_opt('d', "dup-seqs-file", "DUP_SEQS_FILE", &o_.dup_seqs_file),
        value_opt('D', "dup-num-file", "DUP_NUM_FILE", &o_.dup_num_file),
    });
  }
  void run() override {
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs, {.text_before_header = true});
    run_rmdup(readers, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  RmdupOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_rmdup_command() { return std::make_unique<RmdupCommand>(); }

}  // namespace orvan::molbench
