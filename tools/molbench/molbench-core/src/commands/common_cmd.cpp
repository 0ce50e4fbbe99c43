/*
 * Finds what several FASTA or FASTQ inputs share and writes the matching records from one of them.
 * run_common checks the flags, then hands a Pass to one of two engines; the Pass reads the inputs
 * in order, drops each reader once it is used up and keeps a full copy of the first input that is
 * not standard input. run_plain counts how many inputs hold a key, while run_embedded narrows a
 * table of locations input by input with scan_targets and region_of. Both write from the kept copy
 * at the end, so letter case and qualities survive even though the keys may be lowercased.
 */
#include "common_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>
#include <unordered_map>
#include <unordered_set>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "rmdup_cmd.hpp"
#include "search_area.hpp"
#include "search_text.hpp"

namespace orvan::molbench::common_cmd {

// The input as messages name it: a name that is not UTF-8 text is shown with replacement characters.
std::string label_for(const std::vector<std::string>& paths, std::size_t k) {
  return k < paths.size() ? base::utf8::decode_lossy(paths[k]) : "-";
}

bool is_stdin_input(const std::vector<std::string>& paths, std::size_t k) {
  return k < paths.size() && paths[k] == "-";
}

// Yields text only under the one identifier pattern that ends at the first blank, since that is
// the rule the split here mirrors; under another pattern the result is empty. A run of blanks
// counts as one gap: "s1 \theat shock" gives "heat shock", and a header with nothing after the gap
// gives an empty string.
std::string desc_of(const std::string& header) {
  if (config::get().id_pattern_text() != "^(\\S+)\\s?") return {};
  const std::size_t gap = header.find_first_of(" \t");
  if (gap == std::string::npos) return {};
  const std::size_t rest = header.find_first_not_of(" \t", gap);
  if (rest == std::string::npos) return {};
  return header.substr(rest);
}

// Coordinates are 1-based and inclusive, and negative ones count from the end. With len 10, (3, 5)
// gives [2, 5), (-3, -1) gives [7, 10) and (1, -1) gives the whole [0, 10). A start of 0 acts as
// 1, an end of 0 acts as the last position, and an end past the sequence is cut to it. A start
// past the end is rejected, which also rejects everything when len is 0.
std::optional<std::pair<std::size_t, std::size_t>> region_of(std::int64_t s, std::int64_t t, std::size_t len) {
  const auto L = static_cast<std::int64_t>(len);
  std::int64_t p;
  if (s > 0) {
    p = s;
  } else if (s == 0) {
    p = 1;
  } else {
    if (t < s) return std::nullopt;
    p = -s > L ? 1 : L + s + 1;
  }
  if (p > L) return std::nullopt;
  const std::int64_t m = std::min(t, L);
  const std::int64_t q = m > 0 ? m : t == 0 ? L : L + 1 + t;
  // An end just before the start passes as an empty range: (4, 3) in 10 bytes gives [3, 3). This
  // is how the location of an empty target, whose end is its start minus one, still resolves.
  if (q < p - 1) return std::nullopt;
  return std::make_pair(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(q));
}

// Looks for one target in the regions that are still shared, and in both directions. A target
// inside a region yields a new, narrower location under target_key; a region inside the target
// leaves that region as it is and marks its own key K as seen. The tables are const and new
// locations are returned, so the caller can insert them without disturbing the iteration here.
// seen_ids and seen_keys are added to, not reset, so they build up over the records of one input.
std::vector<std::pair<std::string, Loc2Hash>> scan_targets(
    const std::map<std::string, FastxRecord>& records, const std::map<std::string, std::vector<Loc2Hash>>& locations,
    const std::map<std::string, std::set<std::string>>& keys_by_id, const std::string& target_key,
    const std::string& target, const std::string& target_rc, bool both_strands, std::set<std::string>& seen_ids,
    std::set<std::string>& seen_keys, std::string& last_id) {
  std::vector<std::pair<std::string, Loc2Hash>> result;
  for (const auto& [table_id, rec] : records) {
    (void)table_id;
    const std::string I = config::id_of(rec.name);
    last_id = I;
    const auto kit = keys_by_id.find(I);
    if (kit == keys_by_id.end()) continue;
    for (const auto& K : kit->second) {
      const auto lit = locations.find(K);
      if (lit == locations.end()) continue;
      for (const auto& loc : lit->second) {
        // Several records can share a key, so locations that belong to other identifiers are
        // passed over here and handled when their own record comes up.
        if (loc.id != I || rec.seq.empty()) continue;
        const auto span = region_of(loc.start, loc.end, rec.seq.size());
        if (!span) continue;
        const std::string_view S = std::string_view(rec.seq).substr(span->first, span->second - span->first);
        const std::size_t n = S.size();
        std::optional<std::size_t> hit_at;
        bool region_hit = false;
        auto test = [&](const std::string& t) {
          if (t.empty()) {
            hit_at = 0;
            return true;
          }
          if (t.size() <= n) {
            const std::size_t at = S.find(t);
            if (at != std::string_view::npos) {
              hit_at = at;
              return true;
            }
          }
          // Reached when the target does not occur in the region, so what is left is the region
          // lying wholly inside the target. An empty region counts as contained.
          if (n == 0 || (n <= t.size() && std::string_view(t).find(S) != std::string_view::npos)) {
            region_hit = true;
            return true;
          }
          return false;
        };
        // The reverse complement is tried only when the given strand matched in neither direction,
        // so one region yields at most one hit.
        if (!test(target) && both_strands) test(target_rc);
        if (hit_at) {
          seen_ids.insert(I);
          seen_keys.insert(target_key);
          // Turns the offset inside the region into a 1-based position in the whole sequence. A
          // region starting at offset 10 with a hit at 4 gives 15, and a target of 5 bases then
          // ends at 19. The reverse complement has the same length as the target, so target.size()
          // serves for both strands.
          const auto p = static_cast<std::int64_t>(span->first + 1 + *hit_at);
          result.emplace_back(target_key,
                              Loc2Hash{I, p, p + static_cast<std::int64_t>(target.size()) - 1, target.size()});
          // Leaves only the loop over the locations of K; the other keys of this record are still
          // searched.
          break;
        }
        if (region_hit) {
          seen_ids.insert(I);
          seen_keys.insert(K);
        }
      }
    }
  }
  return result;
}

namespace {

// Picks the smaller of a sequence and its reverse complement, so both strands end up with one key:
// "TTG" and "CAA" both give "CAA". Case must be folded before the call, because the comparison is
// by bytes.
std::string seq_key(std::string folded, bool both_strands) {
  if (!both_strands) return folded;
  std::string rc = reverse_complement(folded);
  return rc < folded ? rc : folded;
}

void write_out(OutputWriter& out, bool fastq, const FastxRecord& r, std::uint64_t width) {
  if (fastq)
    write_fastq_record(out, r);
  else
    write_fasta_record(out, r, width);
}

// State shared by the two engines. It holds references to the readers and paths, which must
// outlive it. Every input can be read once only, because its reader is reset afterwards.
struct Pass {
  std::vector<std::unique_ptr<LineReader>>& readers;
  const std::vector<std::string>& paths;
  std::optional<std::vector<FastxRecord>> first_records;
  bool first_is_fastq = false;
  std::optional<std::size_t> first_index;
  std::string first_label;

  // Reads input k, keeping a copy when it is the first input that is not standard input.
  std::vector<FastxRecord> read(std::size_t k) {
    config::info("read file " + std::to_string(k + 1) + "/" + std::to_string(readers.size()) + ": " +
                 label_for(paths, k));
    if (!first_index && !is_stdin_input(paths, k)) {
      first_index = k;
      first_label = label_for(paths, k);
    }
    std::vector<FastxRecord> recs;
    const bool fastq = read_all_records(*readers[k], recs, true);
    readers[k].reset();
    if (first_index && *first_index == k) {
      // Copied before the records are handed back, because run_embedded lowercases and moves from
      // the ones it receives.
      first_records = recs;
      first_is_fastq = fastq;
    }
    return recs;
  }

  // The records of input k one at a time. Only the kept input is held whole: keys are all the
  // plain engine takes from the others, so their size does not bound what can be compared.
  template <typename F>
  void each(std::size_t k, F&& f) {
    // Must be worked out before read() runs, since read() sets first_index. Once an input has been
    // kept, all later ones are streamed.
    const bool keeps = !first_index ? !is_stdin_input(paths, k) : false;
    if (keeps) {
      for (const auto& r : read(k)) f(r);
      return;
    }
    config::info("read file " + std::to_string(k + 1) + "/" + std::to_string(readers.size()) + ": " +
                 label_for(paths, k));
    LineReader& in = *readers[k];
    for (auto b = in.peek(); b && (*b == '\n' || *b == '\r'); b = in.peek()) in.skip();
    FastxReader reader(in);
    // One record object is reused for the whole input, so the callback has to copy whatever it
    // wants to keep.
    FastxRecord r;
    while (reader.next(r)) f(r);
    readers[k].reset();
  }
};

// Writes straight to stderr instead of going through config::info; used for the results that end a
// run with nothing shared.
void info_always(const std::string& text) { std::fprintf(stderr, "[INFO]\x1b[0m %s\n", text.c_str()); }

void run_plain(Pass& pass, OutputWriter& out, const std::string& out_label, bool by_name, bool by_seq, bool ignore_case,
               bool both_strands) {
  struct Subj {
    std::vector<std::string> names;
    std::size_t files = 0;  // inputs seen, counted once each
    // Starts at a value no input index takes, so that input 0 is counted too. Comparing with the
    // current index makes repeats within one input count once: a key seen twice in input 0 and
    // once in input 1 has files == 2.
    std::size_t last = static_cast<std::size_t>(-1);
  };
  // Long keys are kept as digests: memory follows the number of distinct keys, not the length
  // of the sequences; the order of keys plays no part in what is written.
  std::unordered_map<std::string, Subj> subjects;
  const std::size_t N = pass.readers.size();
  for (std::size_t k = 0; k < N; ++k) {
    pass.each(k, [&](const FastxRecord& r) {
      std::string key;
      if (by_seq) {
        std::string s = r.seq;
        if (ignore_case) search::lower_in_place(s);
        key = seq_key(std::move(s), both_strands);
      } else {
        key = by_name ? r.name : config::id_of(r.name);
        if (ignore_case) search::lower_in_place(key);
      }
      Subj& sj = subjects[compact_key(key)];
      if (sj.last != k) {
        sj.last = k;
        ++sj.files;
      }
      if (k == 0) sj.names.push_back(r.name);
    });
  }
  config::info("find common seqs ...");
  std::unordered_set<std::string> common_names;
  std::uint64_t U = 0, R = 0;
  for (const auto& [key, sj] : subjects) {
    (void)key;
    if (sj.files != N) continue;
    ++U;
    R += sj.names.size();
    // Keys are digests held in no useful order, so the shared ones are turned back into full
    // headers here. The kept records are then walked in their own order, which fixes the order of
    // the output.
    common_names.insert(sj.names.begin(), sj.names.end());
  }
  const std::string noun = by_seq ? "sequences" : by_name ? "sequence headers" : "sequence IDs";
  if (U == 0) {
    info_always("no common " + noun + " found");
    return;
  }
  config::info(std::to_string(U) + " unique " + noun + " found in " + std::to_string(N) + " files, which belong to " +
               std::to_string(R) + " records in the first file: " + pass.first_label);
  std::uint64_t W = 0;
  const std::uint64_t width = config::get().line_width;
  if (pass.first_records)
    for (const auto& r : *pass.first_records)
      if (common_names.count(r.name)) {
        write_out(out, pass.first_is_fastq, r, width);
        ++W;
      }
  config::info(std::to_string(W) + " common/shared sequences saved to: " + out_label);
}

// Input 0 seeds the tables with whole sequences, and each later input decides which keys live on.
// The three tables must agree: locations maps a key to its places, keys_by_id lists the keys of a
// record, and records_by_id holds the folded sequences that are searched.
void run_embedded(Pass& pass, OutputWriter& out, const std::string& out_label, bool ignore_case, bool both_strands) {
  std::map<std::string, FastxRecord> records_by_id;
  std::map<std::string, std::vector<Loc2Hash>> locations;
  std::map<std::string, std::set<std::string>> keys_by_id;
  std::set<std::string> found_keys, found_ids, removed_keys;
  const std::size_t N = pass.readers.size();
  auto fold = [&](const std::string& seq, std::string& folded, std::string& rc) {
    folded = seq;
    if (ignore_case) search::lower_in_place(folded);
    rc = both_strands ? reverse_complement(folded) : std::string();
    if (!both_strands) return folded;
    return rc < folded ? rc : folded;
  };
  std::string folded, rc, last_id;
  for (std::size_t k = 0; k < N; ++k) {
    auto recs = pass.read(k);
    if (k == 0) {
      for (auto& r : recs) {
        const std::string id = config::id_of(r.name);
        const std::string key = fold(r.seq, folded, rc);
        if (records_by_id.count(id)) throw base::Error("duplicated ID not allowed: " + id);
        // The pair 1, -1 stands for the whole sequence, and the output step relies on exactly this
        // form to recognise it.
        locations[key].push_back({id, 1, -1, folded.size()});
        keys_by_id[id].insert(key);
        r.seq = folded;
        records_by_id.emplace(id, std::move(r));
      }
      config::info("  " + std::to_string(records_by_id.size()) + " seqs loaded");
    } else {
      found_keys.clear();
      found_ids.clear();
      for (const auto& r : recs) {
        const std::string key = fold(r.seq, folded, rc);
        const auto lit = locations.find(key);
        if (lit != locations.end()) {
          for (const auto& loc : lit->second)
            if (loc.len == folded.size()) {
              found_keys.insert(key);
              found_ids.insert(loc.id);
              break;
            }
          // A key that is already known needs no containment scan; only unknown sequences are
          // searched for inside the regions.
          continue;
        }
        for (auto& [k2, loc] : scan_targets(records_by_id, locations, keys_by_id, key, folded, rc, both_strands,
                                            found_ids, found_keys, last_id)) {
          // The new key joins the tables at once, so later records of the same input can match it
          // exactly. If "AACCGGTA" is held and "CCGG" arrives, "CCGG" is stored at 3-6, and the
          // longer key lasts past this input only if another record confirms it.
          keys_by_id[loc.id].insert(k2);
          locations[k2].push_back(std::move(loc));
        }
      }
      // Keys are collected first and erased afterwards, because erasing inside the range loop
      // would invalidate its iterator. removed_keys is never cleared, so a key that failed in one
      // input cannot come back through a later one.
      std::vector<std::string> drop;
      for (const auto& [key, locs] : locations)
        if (removed_keys.count(key) || !found_keys.count(key)) drop.push_back(key);
      for (const auto& key : drop) {
        removed_keys.insert(key);
        locations.erase(key);
      }
      std::vector<std::string> gone;
      for (auto& [id, rec] : records_by_id) {
        if (!found_ids.count(id)) gone.push_back(id);
        auto kit = keys_by_id.find(id);
        if (kit != keys_by_id.end())
          for (auto it = kit->second.begin(); it != kit->second.end();)
            it = removed_keys.count(*it) ? kit->second.erase(it) : std::next(it);
      }
      for (const auto& id : gone) {
        records_by_id.erase(id);
        keys_by_id.erase(id);
      }
      config::info("  " + std::to_string(records_by_id.size()) + " seqs left");
    }
    if (records_by_id.empty()) {
      info_always("no common sequences found");
      return;
    }
  }
  struct Triple {
    std::int64_t start, end;
    std::uint64_t len;
  };
  std::map<std::string, std::vector<Triple>> locs_by_id;
  std::uint64_t U = 0, R = 0, W = 0;
  for (const auto& [key, locs] : locations) {
    (void)key;
    ++U;
    for (const auto& l : locs) locs_by_id[l.id].push_back({l.start, l.end, l.len});
  }
  const std::uint64_t width = config::get().line_width;
  if (pass.first_records) {
    for (const auto& r : *pass.first_records) {
      const std::string id = config::id_of(r.name);
      const auto it = locs_by_id.find(id);
      if (it == locs_by_id.end()) continue;
      ++R;
      auto triples = it->second;
      // Longest first, so that any region able to contain another stands before it and the check
      // below needs to look only at earlier entries. With 3-10, 9-14 and 5-8, the last is dropped
      // as covered, while 9-14 stays because it reaches past 10.
      std::stable_sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) { return a.len > b.len; });
      const std::string desc = desc_of(r.name);
      for (std::size_t i = 0; i < triples.size(); ++i) {
        const Triple& t = triples[i];
        bool covered = false;
        for (std::size_t j = 0; j < i && !covered; ++j)
          covered = (triples[j].start == 1 && triples[j].end == -1) ||
                    (triples[j].start <= t.start && t.end <= triples[j].end);
        if (covered) continue;
        ++W;
        const bool whole = t.start == 1 && t.end == -1;
        // A whole record keeps its header unchanged. A piece is named by its place, so "s1 heat
        // shock" cut at 3-6 becomes "s1:3-6 heat shock".
        std::string header = whole ? r.name : id + ":" + std::to_string(t.start) + "-" + std::to_string(t.end);
        if (!whole && !desc.empty()) header += " " + desc;
        const auto span = region_of(t.start, t.end, r.seq.size());
        if (!span) continue;
        FastxRecord piece{header, r.seq.substr(span->first, span->second - span->first), std::nullopt};
        // Cut with the same span as the sequence, so bases and qualities stay in step.
        if (pass.first_is_fastq && r.qual) piece.qual = r.qual->substr(span->first, span->second - span->first);
        write_out(out, pass.first_is_fastq, piece, width);
      }
    }
  }
  config::info(std::to_string(U) + " unique sequences found in " + std::to_string(N) + " files, which belong to " +
               std::to_string(R) + " records in the first file: " + pass.first_label);
  config::info(std::to_string(W) + " common/shared sequences saved to: " + out_label);
  config::info("note that embedded subsequences of a sequence are not outputted");
  if (W > R) config::info("more than one subsequences are outputted in some (" + std::to_string(W - R) + ") records");
}

}  // namespace

// Flag conflicts and the number of inputs are checked before anything is read. With by_name and
// by_seq ruled out together, run_plain can test them in either order.
void run_common(std::vector<std::unique_ptr<LineReader>>& readers, OutputWriter& out, const CommonArgs& a) {
  if (a.by_name && a.by_seq)
    throw base::Error("only one/none of the flags -s (--by-seq) and -n (--by-name) is allowed");
  if (a.only_positive_strand && !a.by_seq)
    throw base::Error("flag -s (--by-seq) needed when using -P (--only-positive-strand)");
  if (a.check_embedded_seqs && !a.by_seq)
    throw base::Error("flag -s (--by-seq) needed when using -e (--check-embedded-seqs)");
  if (readers.size() < 2) throw base::Error("at least 2 files needed");
  // The output is named as the inputs are: a name that is not UTF-8 text with replacement characters.
  std::string out_label = "-";
  if (a.out_file)
    out_label = base::utf8::decode_lossy(*a.out_file);
  else if (config::get().out_file)
    out_label = base::utf8::decode_lossy(*config::get().out_file);
  Pass pass{readers, a.inputs, std::nullopt, false, std::nullopt, {}};
  if (a.by_seq && a.check_embedded_seqs)
    run_embedded(pass, out, out_label, a.ignore_case, !a.only_positive_strand);
  else
    run_plain(pass, out, out_label, a.by_name, a.by_seq, a.ignore_case, !a.only_positive_strand);
}

}  // namespace orvan::molbench::common_cmd

namespace orvan::molbench {

namespace {

class CommonCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &a_.out_file),
        flag_opt('n', "by-name", &a_.by_name),
        flag_opt('s', "by-seq", &a_.by_seq),
        flag_opt('i', "ignore-case", &a_.ignore_case),
        flag_opt('P', "only-positive-strand", &a_.only_positive_strand),
        flag_opt('e', "check-embedded-seqs", &a_.check_embedded_seqs),
    });
  }
  // The paths are copied into a_ because the Pass needs them for labels and to recognise standard
  // input. The output is opened before the inputs, and finish() is reached only if run_common does
  // not throw.
  void run() override {
    a_.inputs = inputs;
    auto out = open_writer(a_.out_file);
    auto readers = open_inputs(inputs, {.text_before_header = true, .carriage_returns = true});
    common_cmd::run_common(readers, *out, a_);
    out->finish();
  }

 private:
  CommonArgs a_;
};

}  // namespace

std::unique_ptr<Command> make_common_command() { return std::make_unique<CommonCommand>(); }

}  // namespace orvan::molbench
