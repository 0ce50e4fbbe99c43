/*
 * Searches every sequence of an input for a set of patterns and writes one row per hit. run_locate
 * checks the options, builds the patterns, writes the header once and reads records in chunks;
 * each record with a sequence goes through locate_record, whose hits append_row formats. A pattern
 * carries either a literal or an expression, and the mode flags decide which, so building and
 * searching must agree on the mode. LocateSeeds is an optional index over the literals that
 * proposes places for all patterns together and then verifies them; without it the patterns are
 * searched one at a time.
 */
#include "locate_cmd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <orvan/base/error.hpp>
#include <orvan/base/stream.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "grep_cmd.hpp"
#include "list_values.hpp"
#include "record_chunks.hpp"
#include "search_area.hpp"

namespace orvan::molbench {

namespace {

constexpr std::string_view kDna = "acgtryswkmbdhvn";
constexpr std::string_view kRna = "acguryswkmbdhvn";
constexpr std::string_view kProtein = "abcdefghiklmnpqrstvwxyz*";

std::string folded(std::string_view s) {
  std::string f(s);
  search::lower_in_place(f);
  return f;
}

// The whole string must fit one set: "EU" fits none, as e is only in the protein letters and u
// only in the RNA ones.
bool fits_a_set(std::string_view s) {
  const std::string f = folded(s);
  return search::all_in(f, kDna) || search::all_in(f, kRna) || search::all_in(f, kProtein);
}

}  // namespace

std::vector<std::string> locate_split_csv(std::string_view value) {
  std::vector<std::string> out;
  if (!value.empty()) split_quoted_commas(value, out);
  return out;
}

// n counts bytes and 0 means no limit: with n = 4, ACGTAC shows as ACGT... while ACGT stays whole.
std::string locate_prune(std::string_view s, std::uint64_t n) {
  // Shown as text: a cut through a multi-byte letter, or bytes that are no UTF-8, show as U+FFFD.
  if (n > 0 && s.size() > n) return base::utf8::decode_lossy(s.substr(0, n)) + "...";
  return base::utf8::is_valid(s) ? std::string(s) : base::utf8::decode_lossy(s);
}

std::vector<LocatePattern> locate_build_patterns(const LocateOpts& o, const std::vector<std::string>& pieces) {
  struct Source {
    std::string name, bytes;
  };
  std::vector<Source> sources;
  const bool from_file = o.pattern_file.has_value();
  const bool quiet = config::get().quiet;
  // A pattern file replaces the command-line pieces, which are then not looked at here.
  if (from_file) {
    const std::string& path = *o.pattern_file;
    // A special file is not opened to look at it: a FIFO's bytes come once (to the reader below),
    // and the reader refuses a device by name.
    if (path != "-" && base::special_file(path) == base::SpecialFile::none) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) throw base::Error(std::strerror(errno));
      std::fclose(f);
    }
    auto in = open_reader(path, o.pattern_file_reads);
    std::vector<FastxRecord> recs;
    read_all_records(*in, recs, false);
    if (recs.empty()) throw base::Error("no FASTA sequences found in pattern file: " + path);
    for (auto& r : recs) {
      if (!quiet && r.seq.find("\t ") != std::string::npos) config::warn("space found in sequence: " + r.name);
      sources.push_back({std::move(r.name), std::move(r.seq)});
    }
  } else {
    for (const auto& p : pieces) {
      if (!quiet && p.find_first_of(" \t") != std::string::npos) config::warn("space found in sequence: '" + p + "'");
      sources.push_back({p, p});
    }
  }
  std::vector<LocatePattern> out;
  out.reserve(sources.size());
  for (auto& s : sources) {
    LocatePattern p;
    p.name = s.name;
    if (o.max_mismatch > 0 || o.use_fmi) {
      // As many mismatches as letters still pass: 3 with ACG is accepted, 3 with AC is refused.
      // LocateSeeds::build relies on this bound, since its max_mismatch + 1 can then not wrap to
      // 0.
      if (o.max_mismatch > 0 && o.max_mismatch > s.bytes.size())
        throw base::Error("mismatch should be <= length of sequence: " + (from_file ? s.bytes : s.name));
      if (!fits_a_set(s.bytes)) throw base::Error("illegal DNA/RNA/Protein sequence: " + s.name);
      p.literal = s.bytes;
      // locate_record lowers the sequence under the same flag, so both sides compare in one case.
      // The pattern column shows the lowered form too.
      if (o.ignore_case) search::lower_in_place(p.literal);
      p.seq = p.literal;
    } else if (o.use_regexp || o.degenerate) {
      std::string text;
      if (o.use_regexp) {
        text = base::utf8::decode_lossy(s.bytes);
      } else {
        for (const char c : s.bytes) {
          if (const char* cls = search::degenerate_class(c))
            text += cls;
          else
            text.push_back(c);
        }
      }
      // Here case is left to the expression, so the pattern column and the matched text keep the
      // case they came in.
      if (o.ignore_case) text = "(?i)" + text;
      p.expr.emplace(text);
      p.seq = s.bytes;
    } else {
      std::string lit = s.bytes;
      if (o.ignore_case) search::lower_in_place(lit);
      if (lit.find('.') != std::string::npos || !fits_a_set(lit))
        throw base::Error("illegal DNA/RNA/Protein sequence: " + s.name +
                          ", you may switch on -d/--degenerate or -r/--use-regexp");
      p.literal = lit;
      p.seq = std::move(lit);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Only the first 10000 bytes are judged. ACGTN allows the reverse strand; MKLV does not, because l
// is in neither nucleotide set.
bool locate_reverse_allowed(std::string_view first_seq) {
  const std::string f = folded(first_seq.substr(0, std::min<std::size_t>(first_seq.size(), 10000)));
  return search::all_in(f, kDna) || search::all_in(f, kRna);
}

namespace {

// Reads 8 bytes whatever len is, which is why build and locate_record append 8 zero bytes to what
// they pass on. On a little-endian machine the mask keeps the first len bytes: len 4 leaves the
// low 32 bits. A len of 8 skips the mask, as a shift by 64 is undefined.
std::uint64_t load_key(const char* p, std::size_t len) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return len >= 8 ? v : v & ((std::uint64_t{1} << (8 * len)) - 1);
}

// Shifting a 64-bit product by 44 leaves 20 bits, so slots run from 0 to 1048575. Each group's
// filter has exactly that many bits; the two must change together.
std::size_t filter_slot(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 44); }

}  // namespace

std::optional<LocateSeeds> LocateSeeds::build(const LocateOpts& o, const std::vector<LocatePattern>& patterns) {
  const bool mismatch_mode = o.max_mismatch > 0 || o.use_fmi;
  // Seeds report overlapping hits, which a non-greedy exact search must not give; the mismatch
  // mode ignores that flag and may still use them.
  if (o.use_regexp || (o.degenerate && !mismatch_mode) || (o.non_greedy && !mismatch_mode) || patterns.empty())
    return std::nullopt;
  // k mismatches can spoil at most k of k + 1 separate parts, so a true match keeps one part
  // intact. With 20 letters and k = 2 the parts are 6 long at offsets 0, 6 and 12; the last two
  // letters belong to no seed and are checked only in find.
  const std::uint64_t parts = o.max_mismatch + 1;
  LocateSeeds s;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& lit = patterns[i].literal;
    // One unsuitable pattern gives up seeding for all, because locate_record takes every hit from
    // the seeds once it has them. The size limit lets offsets fit in 32 bits.
    if (patterns[i].expr || lit.size() > UINT32_MAX) return std::nullopt;
    const std::uint64_t q = lit.size() / parts;
    if (q < 4) return std::nullopt;  // parts too short to be selective
    // Seed lengths lie between 4 and 8, so there are at most five groups, and find scans the text
    // once for each.
    const std::size_t len = std::min<std::uint64_t>(q, 8);
    auto g = std::find_if(s.groups_.begin(), s.groups_.end(), [&](const Group& x) { return x.len == len; });
    if (g == s.groups_.end()) {
      s.groups_.push_back(Group{len, std::vector<std::uint64_t>((1u << 20) / 64), {}});
      g = std::prev(s.groups_.end());
    }
    std::string padded = lit + std::string(8, '\0');
    for (std::uint64_t part = 0; part < parts; ++part) {
      const std::size_t off = static_cast<std::size_t>(part * q);
      const std::uint64_t key = load_key(padded.data() + off, len);
      g->filter[filter_slot(key) / 64] |= std::uint64_t{1} << (filter_slot(key) % 64);
      // A key may hold several entries: AAAAAAAAAAAA with k = 2 files offsets 0, 4 and 8 under the
      // same one.
      g->seeds[key].emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(off));
    }
  }
  return s;
}

// Collects candidate starts from the seeds, then verifies them pattern by pattern. k must be the
// count the seeds were built with, as a larger one could miss matches. starts is resized and
// cleared here, so its old content does not matter.
void LocateSeeds::find(std::string_view text, const std::vector<LocatePattern>& patterns, std::uint64_t k,
                       std::vector<std::vector<std::size_t>>& starts) const {
  starts.resize(patterns.size());
  for (auto& v : starts) v.clear();
  const std::size_t n = text.size();
  for (const Group& g : groups_) {
    if (n < g.len) continue;
    for (std::size_t t = 0; t + g.len <= n; ++t) {
      const std::uint64_t key = load_key(text.data() + t, g.len);
      const std::size_t slot = filter_slot(key);
      // A clear bit proves the key absent and saves the map lookup; a set bit may come from
      // another key in the same slot, so the map still decides.
      if (!(g.filter[slot / 64] >> (slot % 64) & 1)) continue;
      const auto it = g.seeds.find(key);
      if (it == g.seeds.end()) continue;
      for (const auto& [pi, off] : it->second) {
        const std::size_t m = patterns[pi].literal.size();
        // The seed sits off bytes into its pattern. A window beginning before the text is dropped
        // first, since t - off would wrap, then one running past the end.
        if (t < off || t - off + m > n) continue;
        starts[pi].push_back(t - off);
      }
    }
  }
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    auto& v = starts[i];
    if (v.size() > 1) {
      // One window is found once for each of its intact seeds, and different offsets give starts
      // out of order. Sorting puts duplicates side by side for unique and sets the order in which
      // locate_record reports.
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    const std::string& lit = patterns[i].literal;
    // A shared seed proves only part of the window, so the full literal is compared. kept never
    // passes the read position, so survivors can move down in place.
    std::size_t kept = 0;
    for (const std::size_t p : v)
      if (search::mismatches_at(text, lit, p, k) <= k) v[kept++] = p;
    v.resize(kept);
  }
}

namespace {

// The leftmost match in `text` from `from` on, the rest taken as a text of its own.
bool find_from(const LocatePattern& p, std::string_view text, std::size_t from, std::size_t& b, std::size_t& e) {
  const std::string_view rest = text.substr(from);
  if (p.expr) return p.expr->find(rest, b, e);
  if (p.literal.empty() || p.literal.size() > rest.size()) return false;
  const std::size_t at = rest.find(p.literal);
  if (at == std::string_view::npos) return false;
  b = at;
  e = at + p.literal.size();
  return true;
}

}  // namespace

// Picks one of three searches: seeds when given, a mismatch search per pattern, or repeated
// find_from calls. hits is emptied first, so one vector can serve many records.
void locate_record(const LocateOpts& o, const std::vector<LocatePattern>& patterns, std::string_view seq, bool reverse,
                   std::vector<LocateHit>& hits, const LocateSeeds* seeds) {
  hits.clear();
  const std::uint64_t L = seq.size();
  std::string text(seq);
  // Expressions carry their own case flag and get the text as it is; literals were lowered when
  // built.
  if (o.ignore_case && !o.degenerate && !o.use_regexp) search::lower_in_place(text);
  // A second copy makes a match across the joint contiguous: circular ACGT becomes ACGTACGT, and
  // TA is reported at 4 to 5, with its end beyond L.
  if (o.circular) text += std::string(text);
  // x and y are a half-open range on the reverse complement: with L = 10, 2 to 5 becomes 6 to 8.
  // In a circular record a range past L moves up by one length, so 8 to 12 becomes 9 to 12 and
  // does not fall below 1.
  auto reverse_coords = [&](std::size_t x, std::size_t y, LocateHit& h) {
    const std::uint64_t a = (o.circular && y > L) ? L : 0;
    h.end = L - x + a;
    h.start = L - y + 1 + a;
  };
  if (seeds) {
    // Forward hits pattern by pattern, then reverse ones; in the exact mode each pattern's
    // reverse hits follow its forward ones.
    const bool mismatch_mode = o.max_mismatch > 0 || o.use_fmi;
    const std::size_t T = text.size();
    // Padding for load_key. The views of length T keep it out of the search and out of the reverse
    // complement.
    text.append(8, '\0');
    std::string R = reverse ? reverse_complement(std::string_view(text).substr(0, T)) : std::string();
    R.append(8, '\0');
    std::vector<std::vector<std::size_t>> fwd, rev;
    seeds->find(std::string_view(text).substr(0, T), patterns, o.max_mismatch, fwd);
    if (reverse) seeds->find(std::string_view(R).substr(0, T), patterns, o.max_mismatch, rev);
    auto emit = [&](std::size_t i, bool forward) {
      const std::size_t m = patterns[i].literal.size();
      for (const std::size_t p : forward ? fwd[i] : rev[i]) {
        // A start in the second copy repeats one from the first. Starts ascend, so skipping the
        // rest and leaving the loop give the same hits.
        if (o.circular && p + 1 > L) {
          if (mismatch_mode) continue;
          break;
        }
        LocateHit h{i, forward, p + 1, p + m, (forward ? text : R).substr(p, m)};
        if (!forward) reverse_coords(p, p + m, h);
        hits.push_back(std::move(h));
      }
    };
    if (mismatch_mode) {
      for (std::size_t i = 0; i < patterns.size(); ++i) emit(i, true);
      if (reverse)
        for (std::size_t i = 0; i < patterns.size(); ++i) emit(i, false);
    } else {
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        emit(i, true);
        if (reverse) emit(i, false);
      }
    }
    return;
  }
  if (o.max_mismatch > 0 || o.use_fmi) {
    // Without seeds the rows must come in the seeded order too: all forward hits, then all reverse
    // ones.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const std::string& lit = patterns[i].literal;
      search::hamming_all(text, lit, o.max_mismatch, at);
      for (const std::size_t p : at) {
        if (o.circular && p + 1 > L) continue;
        hits.push_back({i, true, p + 1, p + lit.size(), text.substr(p, lit.size())});
      }
    }
    if (!reverse) return;
    const std::string R = reverse_complement(text);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const std::string& lit = patterns[i].literal;
      search::hamming_all(R, lit, o.max_mismatch, at);
      for (const std::size_t p : at) {
        if (o.circular && p + 1 > L) continue;
        LocateHit h{i, false, 0, 0, R.substr(p, lit.size())};
        reverse_coords(p, p + lit.size(), h);
        hits.push_back(std::move(h));
      }
    }
    return;
  }
  std::string R;
  if (reverse) R = reverse_complement(text);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    for (int strand = 0; strand < (reverse ? 2 : 1); ++strand) {
      const std::string_view t = strand == 0 ? std::string_view(text) : std::string_view(R);
      std::size_t s = 0, b = 0, e = 0;
      while (s < t.size() || (s == 0 && t.empty())) {
        if (!find_from(patterns[i], t, s, b, e)) break;
        // Later matches start further right still, so the first one in the second copy ends this
        // strand.
        if (o.circular && s + b + 1 > L) break;
        LocateHit h{i, strand == 0, 0, 0, std::string(t.substr(s + b, e - b))};
        if (strand == 0) {
          h.start = s + b + 1;
          h.end = s + e;
        } else {
          reverse_coords(s + b, s + e, h);
        }
        hits.push_back(std::move(h));
        // The default step goes one past the match's start and keeps overlaps: AA in AAAA gives
        // starts 1, 2 and 3. Non-greedy goes to the match's end and gives 1 and 3; the minimum of
        // 1 keeps an empty match from looping forever.
        s += o.non_greedy ? std::max<std::size_t>(e, 1) : b + 1;
        if (t.empty()) break;
      }
    }
  }
}

namespace {

void append_row(std::string& line, const LocateOpts& o, const std::string& id, const LocatePattern& p,
                const LocateHit& h) {
  const char* strand = h.forward ? "+" : "-";
  if (o.gtf) {
    line += id + "\tMolbench\tlocation\t" + std::to_string(h.start) + "\t" + std::to_string(h.end) + "\t0\t" + strand +
            "\t.\tgene_id \"" + p.name + "\"; \n";
  } else if (o.bed) {
    // BED counts from 0 with an exclusive end, so a hit at 3 to 5 is written as 2 and 5.
    line += id + "\t" + std::to_string(h.start - 1) + "\t" + std::to_string(h.end) + "\t" + p.name + "\t0\t" + strand +
            "\n";
  } else {
    line += id + "\t" + p.name + "\t" + locate_prune(p.seq, o.max_len_to_show) + "\t" + strand + "\t" +
            std::to_string(h.start) + "\t" + std::to_string(h.end);
    if (!o.hide_matched) line += "\t" + locate_prune(h.matched, o.max_len_to_show);
    line += "\n";
  }
}

}  // namespace

void run_locate(LineReader& in, OutputWriter& out, LocateOpts& o) {
  const std::vector<std::string> pieces = split_list_values(o.pattern);
  if (pieces.empty() && !o.pattern_file)
    throw base::Error("one of flags -p (--pattern) and -f (--pattern-file) needed");
  for (const auto& p : pieces)
    if (has_unquoted_comma(p)) {
      config::warn(std::string(kUnquotedCommaWarning));
      break;
    }
  if (o.max_mismatch > 0) {
    if (o.degenerate) throw base::Error("flag -d (--degenerate) not allowed when giving flag -m (--max-mismatch)");
    if (o.use_regexp) throw base::Error("flag -r (--use-regexp) not allowed when giving flag -m (--max-mismatch)");
    if (o.non_greedy && !config::get().quiet)
      config::info("flag -G (--non-greedy) ignored when giving flag -m (--max-mismatch)");
  }
  if (o.use_fmi) {
    if (o.degenerate) throw base::Error("flag -d (--degenerate) ignored when giving flag -F (--use-fmi)");
    if (o.use_regexp) throw base::Error("flag -r (--use-regexp) ignored when giving flag -F (--use-fmi)");
  }
  // Built before the header, so a bad pattern fails before this call writes anything.
  const auto patterns = locate_build_patterns(o, pieces);
  if (!o.header_written) {
    if (!o.gtf && !o.bed)
      out.write(o.hide_matched ? "seqID\tpatternName\tpattern\tstrand\tstart\tend\n"
                               : "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\n");
    o.header_written = true;
  }
  // Records are read in chunks whose buffers are reused: memory stays bounded and no record
  // costs an allocation. The rows are those of reading the whole input first: the mismatch mode's
  // strand test looks at the first record with a sequence, and records before it have no rows.
  FastxReader reader(in);
  const bool mismatch_mode = o.max_mismatch > 0 || o.use_fmi;
  bool reverse = !o.only_positive_strand;
  bool decided = !(mismatch_mode && reverse);
  const auto seeds = LocateSeeds::build(o, patterns);
  auto rows_of = [&](const FastxRecord& r, std::vector<LocateHit>& hits, std::string& text) {
    // Cleared before any return, as the strings are reused and a record without hits would
    // otherwise repeat old rows.
    text.clear();
    if (r.seq.empty()) return;
    locate_record(o, patterns, r.seq, reverse, hits, seeds ? &*seeds : nullptr);
    if (hits.empty()) return;
    const std::string id = config::id_of(r.name);
    for (const auto& h : hits) append_row(text, o, id, patterns[h.pattern], h);
  };
  search::RecordChunks chunks(config::get().threads, o.immediate_output);
  auto& records = chunks.records();
  std::vector<std::string> texts(chunks.size());
  std::vector<LocateHit> hits;
  while (const std::size_t n = chunks.next(reader)) {
    // Settled before any record of the chunk is searched, because rows_of reads reverse by
    // reference, also when records are searched side by side. A chunk of empty sequences leaves
    // the question open for the next one.
    if (!decided)
      for (std::size_t i = 0; i < n; ++i)
        if (!records[i].seq.empty()) {
          reverse = locate_reverse_allowed(records[i].seq);
          decided = true;
          break;
        }
    if (chunks.side_by_side()) {
      chunks.parallel(n, [&](std::size_t begin, std::size_t end) {
        // Each call has its own hit list and fills only the texts of its own range; writing waits
        // until afterwards, which keeps input order.
        std::vector<LocateHit> local;
        for (std::size_t i = begin; i < end; ++i) rows_of(records[i], local, texts[i]);
      });
      for (std::size_t i = 0; i < n; ++i) out.write(texts[i]);
    } else {
      // With -I, a flush after each record that was searched (in the mismatch mode only when its
      // reverse strand was searched too).
      const bool flush_each = o.immediate_output && (!mismatch_mode || reverse);
      for (std::size_t i = 0; i < n; ++i) {
        rows_of(records[i], hits, texts[0]);
        out.write(texts[0]);
        if (flush_each && !records[i].seq.empty()) out.flush();
      }
    }
  }
}

namespace {

class LocateCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('p', "pattern", "PATTERN", &o_.pattern),
        input_opt('f', "pattern-file", "PATTERN_FILE", &o_.pattern_file),
        flag_opt('d', "degenerate", &o_.degenerate),
        flag_opt('r', "use-regexp", &o_.use_regexp),
        flag_opt('F', "use-fmi", &o_.use_fmi),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        flag_opt('P', "only-positive-strand", &o_.only_positive_strand),
        flag_opt('G', "non-greedy", &o_.non_greedy),
        flag_opt(0, "gtf", &o_.gtf),
        flag_opt(0, "bed", &o_.bed),
        value_opt('m', "max-mismatch", "MAX_MISMATCH", &max_mismatch_),
        flag_opt('M', "hide-matched", &o_.hide_matched),
        value_opt('s', "max-len-to-show", "MAX_LEN_TO_SHOW", &max_len_),
        flag_opt('c', "circular", &o_.circular),
        flag_opt('I', "immediate-output", &o_.immediate_output),
    };
  }
  void run() override {
    o_.max_mismatch = max_mismatch_.value_or(0);
    o_.max_len_to_show = max_len_.value_or(0);
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs, {.text_before_header = true});
    // Set before the first run_locate, which opens the pattern file on every call.
    if (readers.size() > 1) o_.pattern_file_reads = base::InputReads::repeatedly;
    for (auto& r : readers) run_locate(*r, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  // Unsigned counts: a sign other than "+" or a value beyond 64 bits is refused by the parser.
  std::optional<std::uint64_t> max_mismatch_, max_len_;
  LocateOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_locate_command() { return std::make_unique<LocateCommand>(); }

}  // namespace orvan::molbench
