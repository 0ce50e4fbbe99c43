/*
 * Selects FASTA and FASTQ records by identifier, full name or sequence and writes or counts them.
 * GrepEngine::prepare settles the flags, sorts the patterns into expressions, literal sequences or
 * exact keys, and may build a seed index for the sequences. run_grep_files then passes records to
 * test_record, which picks the text to search and leaves the comparison to match_target. An engine
 * that removes patterns as they match changes while it runs, so that case stays on one thread;
 * otherwise batches can be tested in parallel, with one Scratch per thread, and are written in
 * input order.
 */
#include "grep_cmd.hpp"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>
#include <unordered_set>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "factories.hpp"
#include "list_values.hpp"
#include "locate_cmd.hpp"
#include "search_area.hpp"

namespace orvan::molbench {

namespace {

// Byte sets that patterns are checked against, gap signs and the blank included. The protein set
// holds every ASCII letter, so the sequence check in grep_prepare_patterns refuses digits and most
// punctuation but no letter.
constexpr std::string_view kDna = "acgtACGT -.nN.";
constexpr std::string_view kRna = "acguACGU -.nN";
constexpr std::string_view kDnaDeg = "acgtryswkmbdhvACGTRYSWKMBDHV -.nN.";
constexpr std::string_view kRnaDeg = "acguryswkmbdhvACGURYSWKMBDHV -.nN";
constexpr std::string_view kProtein = "abcdefghijklmnopqrstuvwyzABCDEFGHIJKLMNOPQRSTUVWYZ -xX*_.";

bool quiet() { return config::get().quiet; }

}  // namespace

std::vector<std::string> grep_split_patterns(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) split_quoted_commas(v, out);
  return out;
}

// Builds the expression byte by byte. In protein mode b, o, u and bytes that are no letters are
// copied unchanged; in nucleotide mode the same holds for every byte without a degenerate class.
std::string grep_degenerate_text(std::string_view p, bool protein) {
  std::string out;
  for (const char c : p) {
    if (protein) {
      const char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      if (l >= 'a' && l <= 'z' && l != 'b' && l != 'o' && l != 'u') {
        if (l == 'j')
          out += "[il]";
        else if (l == 'x')
          out += "[a-z]";
        else if (l == 'z')
          out += "[qe]";
        else
          out.push_back(l);
        continue;
      }
      out.push_back(c);
    } else if (const char* cls = search::degenerate_class(c)) {
      out += cls;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Each pattern ends up in exactly one of three stores: regexes when degenerate or use_regexp is
// set, else seq_patterns when by_seq is set, else the exact map. match_target relies on the same
// order of precedence when it chooses which store to search.
GrepPatterns grep_prepare_patterns(const std::vector<std::string>& patterns, const GrepOpts& o, bool use_regexp,
                                   bool by_seq, bool degenerate) {
  GrepPatterns ps;
  const bool default_id = o.id_regexp && *o.id_regexp == "^(\\S+)\\s?";
  std::unordered_set<std::string> compiled;
  for (const auto& p : patterns) {
    // Empty patterns are dropped, which also discards the single empty string that
    // GrepCommand::run supplies when no pattern was given.
    if (p.empty()) continue;
    if (!quiet()) {
      if (p[0] == '>')
        config::warn("symbol \">\" detected, it should not be a part of the sequence ID/name: " + p);
      else if (p[0] == '@')
        config::warn("symbol \"@\" detected, it should not be a part of the sequence ID/name. " + p);
      else if (!o.by_name && default_id && p.find_first_of(" \t") != std::string::npos)
        config::warn("space found in pattern, you may need use -n/--by-name: " + p);
    }
    if (degenerate || use_regexp) {
      std::string text;
      if (degenerate) {
        const SeqType t = config::get().seq_type;
        bool protein = t == SeqType::protein;
        // With automatic typing a pattern is protein only if no nucleotide set accepts it. "MKL"
        // is protein because of the L, but "MKV" is read as degenerate DNA, since M, K and V are
        // all ambiguity letters.
        if (t == SeqType::automatic)
          protein = !search::all_in(p, kDna) && !search::all_in(p, kRna) && !search::all_in(p, kDnaDeg) &&
                    !search::all_in(p, kRnaDeg) && search::all_in(p, kProtein);
        text = grep_degenerate_text(p, protein);
      } else {
        text = p;
      }
      if (o.ignore_case) text = "(?i)" + text;
      // The expression is compiled before the duplicate test, but only the first of several equal
      // texts is kept, so a repeated pattern costs no extra matching per record.
      search::ByteRegex re(text);
      if (compiled.insert(text).second) {
        ps.regex_texts.push_back(text);
        ps.regexes.push_back(std::move(re));
      }
    } else if (by_seq) {
      std::string s = p;
      if (o.ignore_case) search::lower_in_place(s);
      if (!search::all_in(s, kDnaDeg) && !search::all_in(s, kRnaDeg) && !search::all_in(s, kProtein))
        throw base::Error("illegal DNA/RNA/Protein sequence: " + p);
      // A mismatch limit equal to the pattern length is still accepted; only a larger one is
      // refused.
      if (s.size() < o.max_mismatch) throw base::Error("mismatch should be <= length of sequence: " + p);
      ps.seq_patterns.push_back(std::move(s));
    } else {
      std::string key = p;
      if (o.ignore_case) search::lower_in_place(key);
      // The value counts how often the key was given. match_target reports it as the number of
      // copies, so an identifier listed twice can be written twice under
      // allow_duplicated_patterns.
      ++ps.exact[key];
    }
  }
  return ps;
}

namespace {

// A pattern line that is no UTF-8 text is the read error of any line of text, in its words.
void check_utf8(const std::string& line) {
  if (!base::utf8::is_valid(line)) throw base::Error("stream did not contain valid UTF-8");
}

}  // namespace

// The flag checks come first because degenerate, a mismatch limit and a region each force by_seq
// on, and by_seq decides which store the patterns go to. Preparing the patterns earlier would file
// sequences as exact identifiers.
GrepEngine GrepEngine::prepare(const GrepOpts& o) {
  const auto list = grep_split_patterns(o.pattern);
  for (const auto& piece : list)
    if (has_unquoted_comma(piece)) {
      config::warn(std::string(kUnquotedCommaWarning));
      break;
    }
  GrepEngine e;
  bool by_seq = o.by_seq;
  e.max_mismatch_ = o.max_mismatch;
  if (o.degenerate) {
    if (!by_seq && !quiet()) config::info("when flag -d (--degenerate) given, flag -s (--by-seq) is automatically on");
    if (o.max_mismatch > 0)
      throw base::Error("flag -r (--use-regexp) or -d (--degenerate) not allowed when giving flag -m (--max-mismatch)");
    if (o.use_regexp) throw base::Error("could not give both flags -d (--degenerate) and -r (--use-regexp)");
    by_seq = true;
    e.max_mismatch_ = 0;
  } else if (o.max_mismatch > 0) {
    if (o.use_regexp)
      throw base::Error("flag -r (--use-regexp) or -d (--degenerate) not allowed when giving flag -m (--max-mismatch)");
    if (!by_seq && !quiet())
      config::info("when value of flag -m (--max-mismatch) > 0, flag -s (--by-seq) is automatically on");
    by_seq = true;
    if (o.max_mismatch >= 5) config::warn("large value flag -m/--max-mismatch will slow down the search");
  }
  if (!o.region.empty()) {
    if (!by_seq && !quiet()) config::info("when flag -R (--region) given, flag -s (--by-seq) is automatically on");
    static const search::ByteRegex shape("-?[0-9]+:-?[0-9]+");
    if (!shape.matches(o.region))
      throw base::Error("invalid region: " + o.region + ". type \"molbench grep -h\" for more examples");
    const auto pieces = split_on(o.region, ':');
    const std::int64_t start = search::atoi_checked(pieces[0]);
    const std::int64_t end = search::atoi_checked(pieces[1]);
    // Positions count from 1, or from -1 at the end, so 0 names no base. A positive start with a
    // negative end, such as 2:-2, remains allowed.
    if (start == 0 || end == 0) throw base::Error("both start and end should not be 0");
    if (start < 0 && end > 0) throw base::Error("when start < 0, end should not > 0");
    e.region_ = std::make_pair(start, end);
    by_seq = true;
  }

  GrepPatterns ps;
  if (o.pattern_file) {
    auto in = open_text_reader(*o.pattern_file);
    std::vector<std::string> lines;
    std::string line;
    while (in->getline(line)) {
      check_utf8(line);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      // Carriage returns are stripped first, so a line holding nothing else counts as blank and is
      // dropped.
      if (!line.empty()) lines.push_back(line);
    }
    ps = grep_prepare_patterns(lines, o, o.use_regexp, by_seq, o.degenerate);
  } else {
    ps = grep_prepare_patterns(list, o, o.use_regexp, by_seq, o.degenerate);
  }
  // Each expression is wrapped in an optional so that match_target can clear a found one in place
  // while it walks the vector.
  for (auto& re : ps.regexes) e.regexes_.emplace_back(std::move(re));
  e.seq_patterns_ = std::move(ps.seq_patterns);
  // Seeds serve literal sequences only, and only for several patterns or a mismatch limit; a
  // single exact pattern uses a plain substring search. If build yields nothing, seeds_ stays null
  // and match_target falls back to trying the patterns one by one.
  if (by_seq && !o.degenerate && !o.use_regexp && (e.seq_patterns_.size() >= 2 || e.max_mismatch_ > 0)) {
    auto pats = std::make_shared<std::vector<LocatePattern>>();
    for (const auto& q : e.seq_patterns_) {
      LocatePattern lp;
      lp.literal = q;
      pats->push_back(std::move(lp));
    }
    LocateOpts lo;
    lo.max_mismatch = e.max_mismatch_;
    if (auto seeds = LocateSeeds::build(lo, *pats)) {
      e.seeds_ = std::make_shared<const LocateSeeds>(std::move(*seeds));
      e.seed_patterns_ = std::move(pats);
    }
  }
  e.exact_ = std::move(ps.exact);
  e.by_name_ = o.by_name;
  e.by_seq_ = by_seq;
  e.ignore_case_ = o.ignore_case;
  e.invert_match_ = o.invert_match;
  e.only_positive_strand_ = o.only_positive_strand;
  e.degenerate_ = o.degenerate;
  e.use_regexp_ = o.use_regexp;
  e.circular_ = o.circular;
  e.delete_matched_ = o.delete_matched;
  if (o.pattern_file) {
    // Counted only after the stores have been moved into the engine. Repeated identifiers or
    // expressions count once here, while repeated literal sequences count each time.
    const std::uint64_t n = e.remaining();
    if (n == 0)
      config::warn("0 patterns loaded from file");
    else if (!quiet())
      config::info(std::to_string(n) + " patterns loaded from file");
  }
  return e;
}

std::uint64_t GrepEngine::remaining() const {
  std::uint64_t n = exact_.size() + seq_patterns_.size();
  for (const auto& r : regexes_) n += r.has_value();
  return n;
}

// Turns 1-based inclusive ends into a half-open 0-based span. For length 10, 2:-2 gives first 2
// and last 9, returned as [1, 9), and -3:-1 gives 8 and 10, returned as [7, 10). Neither argument
// may be 0, which prepare ensures.
std::optional<std::pair<std::size_t, std::size_t>> grep_region_span(std::int64_t s, std::int64_t e, std::size_t len) {
  const auto L = static_cast<std::int64_t>(len);
  std::int64_t first;
  if (s > 0) {
    first = s;
  } else {
    if (e < s) return std::nullopt;
    // A negative start reaching before the sequence is clamped to base 1: -12:-1 on length 10
    // selects the whole sequence. A negative end is not clamped, so -12:-11 gives last 0 and
    // selects nothing.
    first = -s <= L ? L + s + 1 : 1;
  }
  if (first > L) return std::nullopt;
  const std::int64_t last = e > 0 ? std::min(e, L) : L + e + 1;
  if (last < first) return std::nullopt;
  return std::make_pair(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last));
}

// Tests one target against the store in use. Only the exact path writes copies; the others leave
// the caller's 1 in place.
bool GrepEngine::match_target(std::string_view target, std::uint64_t& copies, Scratch& s) {
  if (degenerate_ || use_regexp_) {
    for (auto& re : regexes_) {
      if (!re || !re->matches(target)) continue;
      // Matching stops at the first hit, so a record that fits two expressions removes only the
      // first of them and the second stays to be found.
      if (delete_matched_ && !invert_match_) re.reset();
      return true;
    }
    return false;
  }
  std::string_view key = target;
  if (ignore_case_) {
    s.key.assign(target);
    search::lower_in_place(s.key);
    key = s.key;
  }
  if (by_seq_) {
    if (seeds_) {
      s.padded.assign(key);
      // The view handed to the search leaves out these zero bytes; they keep eight bytes past its
      // end readable.
      s.padded.append(8, '\0');
      seeds_->find(std::string_view(s.padded).substr(0, key.size()), *seed_patterns_, max_mismatch_, s.starts);
      for (const auto& v : s.starts)
        if (!v.empty()) return true;
      return false;
    }
    if (max_mismatch_ > 0) {
      for (const auto& q : seq_patterns_)
        if (search::hamming_any(key, q, max_mismatch_)) return true;
    } else {
      for (const auto& q : seq_patterns_)
        if (q.empty() || key.find(q) != std::string_view::npos) return true;
    }
    return false;
  }
  if (exact_.empty()) return false;
  // The map is looked up by std::string, so the key needs an owned copy. Equal data pointers mean
  // that ignore_case has already put it there.
  if (s.key.data() != key.data()) s.key.assign(key);
  const auto it = exact_.find(s.key);
  if (it == exact_.end()) return false;
  // Read before the erase below, which invalidates the iterator.
  copies = it->second;
  if (delete_matched_ && !invert_match_) exact_.erase(it);
  return true;
}

std::pair<bool, std::uint64_t> GrepEngine::test_record(const FastxRecord& r, Scratch& s) {
  std::uint64_t copies = 1;
  if (!by_seq_) {
    // Braces evaluate their elements left to right, so copies is read after match_target has set
    // it. Passing both as ordinary function arguments would not guarantee that order.
    if (by_name_) return {match_target(r.name, copies, s), copies};
    s.target = config::id_of(r.name);
    return {match_target(s.target, copies, s), copies};
  }
  // The reverse complement is built only when the given strand did not match, and the first strand
  // to match ends the search.
  for (int strand = 0; strand < 2; ++strand) {
    std::string_view base = r.seq;
    if (strand == 1) {
      if (only_positive_strand_) break;
      s.base = reverse_complement(r.seq);
      base = s.base;
    }
    std::string_view target = base;
    // The region is cut after the strand is chosen, so on the second pass it counts along the
    // reverse complement. A region takes precedence over circular, which then has no effect.
    if (region_) {
      const auto span = grep_region_span(region_->first, region_->second, base.size());
      if (!span) continue;
      target = base.substr(span->first, span->second - span->first);
    } else if (circular_) {
      // Doubling the sequence exposes matches that cross the junction: "ACGT" becomes "ACGTACGT",
      // which contains "TA".
      s.target.assign(base);
      s.target.append(base);
      target = s.target;
    }
    if (match_target(target, copies, s)) return {true, copies};
  }
  return {false, copies};
}

std::uint64_t run_grep_files(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const GrepOpts& o) {
  GrepEngine engine = GrepEngine::prepare(o);
  std::uint64_t total = 0;
  const std::uint64_t wrap = config::get().line_width;
  const std::int64_t threads = config::get().threads;
  // Parallel testing needs an engine that test_record leaves unchanged. Immediate output also
  // rules it out, because a batch would hold back the first records until up to 8192 had been
  // read.
  const bool side_by_side = threads > 1 && engine.pure() && !o.immediate_output;
  GrepEngine::Scratch scratch;

  for (auto& in : inputs) {
    FastxReader reader(*in);
    const bool fastq = reader.fastq();
    const std::uint64_t width = fastq ? 0 : wrap;
    auto emit = [&](const FastxRecord& r, bool matched, std::uint64_t copies) {
      // Selected records are those whose match result differs from invert_match.
      if (matched == o.invert_match) return;
      const std::uint64_t times = o.allow_duplicated_patterns ? copies : 1;
      if (o.count) {
        // When counting, copies add up, so a record whose identifier was given twice can add 2.
        // When writing, the total rises by one per record however many copies go out.
        total += times;
      } else {
        ++total;
        for (std::uint64_t k = 0; k < times; ++k) {
          if (fastq)
            write_fastq_record(out, r);
          else
            write_fasta_record(out, r, width);
        }
      }
      if (o.immediate_output) out.flush();
    };
    if (!side_by_side) {
      FastxRecord r;
      for (;;) {
        // Once all patterns have been found and removed, the rest of the input is left unread.
        // Literal sequence patterns are never removed, so they never end the loop early.
        if (o.delete_matched && engine.remaining() == 0) break;
        if (!reader.next(r)) break;
        if (r.seq.empty()) continue;
        const auto [matched, copies] = engine.test_record(r, scratch);
        emit(r, matched, copies);
      }
      continue;
    }
    // Batches of records tested side by side, written in input order.
    constexpr std::size_t kBatch = 8192;
    std::vector<FastxRecord> batch(kBatch);
    std::vector<std::pair<bool, std::uint64_t>> results(kBatch);
    tbb::enumerable_thread_specific<GrepEngine::Scratch> scratches;
    tbb::task_arena arena(static_cast<int>(threads));
    for (;;) {
      if (o.delete_matched && engine.remaining() == 0) break;
      std::size_t n = 0;
      // The index advances only for a record with bases, so an empty one is overwritten by the
      // next read.
      while (n < kBatch && reader.next(batch[n]))
        if (!batch[n].seq.empty()) ++n;
      if (n == 0) break;
      // Each index is written by one task alone, so results needs no lock. The call returns once
      // the whole batch is tested, and emit then runs on the calling thread in input order.
      arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 64), [&](const tbb::blocked_range<std::size_t>& br) {
          auto& sc = scratches.local();
          for (std::size_t i = br.begin(); i < br.end(); ++i) results[i] = engine.test_record(batch[i], sc);
        });
      });
      for (std::size_t i = 0; i < n; ++i) emit(batch[i], results[i].first, results[i].second);
      // A batch that is not full means the reader has run out.
      if (n < kBatch) break;
    }
  }
  if (o.count) out.write(std::to_string(total) + "\n");
  return total;
}

namespace {

class GrepCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('p', "pattern", "PATTERN", &patterns_),
        input_opt('f', "pattern-file", "PATTERN_FILE", &o_.pattern_file),
        flag_opt('r', "use-regexp", &o_.use_regexp),
        flag_opt('n', "by-name", &o_.by_name),
        flag_opt('s', "by-seq", &o_.by_seq),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        flag_opt('v', "invert-match", &o_.invert_match),
        value_opt('m', "max-mismatch", "MAX_MISMATCH", &max_mismatch_),
        flag_opt('C', "count", &o_.count),
        flag_opt('d', "degenerate", &o_.degenerate),
        flag_opt('P', "only-positive-strand", &o_.only_positive_strand),
        flag_opt('c', "circular", &o_.circular),
        flag_opt('D', "allow-duplicated-patterns", &o_.allow_duplicated_patterns),
        flag_opt('I', "immediate-output", &o_.immediate_output),
        value_opt('R', "region", "REGION", &o_.region),
        flag_opt(0, "delete-matched", &o_.delete_matched),
    };
  }
  void run() override {
    o_.max_mismatch = max_mismatch_.value_or(0);
    // An absent pattern becomes one empty string, which grep_prepare_patterns skips.
    o_.pattern = patterns_.empty() ? std::vector<std::string>{std::string()} : patterns_;
    o_.id_regexp = config::get().id_pattern_text();
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs, {.text_before_header = true});
    run_grep_files(readers, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::vector<std::string> patterns_;
  std::optional<std::uint64_t> max_mismatch_;  // an unsigned count, refused by the parser otherwise
  GrepOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_grep_command() { return std::make_unique<GrepCommand>(); }

}  // namespace orvan::molbench
