/*
 * Finds the stretch between a forward and a reverse primer in each record and writes it, or a
 * region placed relative to it, as FASTA, FASTQ or BED. The primers are loaded and checked once,
 * with the reverse one turned to its reverse complement so that both are looked for on the same
 * strand. Each record is then searched as read and, unless only the positive strand is asked for,
 * as its reverse complement. Positions found there are 1-based and inclusive on the strand
 * searched, and are turned back to the record's own strand for BED only.
 */
#include "amplicon_cmd.hpp"

#include <array>
#include <orvan/base/error.hpp>
#include <orvan/base/nucleotide.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "record_chunks.hpp"
#include "search_area.hpp"

namespace orvan::molbench {

namespace {

// Changes ASCII letters only and keeps the length, so a position in the result is the same
// position in the source.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// Latin-1 byte to UTF-8, so that a byte above 127 stays one character of the expression.
void append_char(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

// Counts unequal letters without a bounds check: the primer must fit wholly in `seq` from `at`. A
// degenerate letter counts as different from the base it stands for, so the count means something
// only for a literal comparison.
std::uint64_t count_diff(std::string_view seq, std::size_t at, std::string_view primer) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < primer.size(); ++i) n += seq[at + i] != primer[i];
  return n;
}

}  // namespace

// U is not in the list, so a primer has to be written with T; lower case, gaps, dots and blanks
// pass.
bool amplicon_valid_primer(std::string_view s) { return search::all_in(s, "ABCDGHKMNRSTVWYabcdghkmnrstvwy-. "); }

// A primer for which this is false is searched as literal text, which is how the finder treats a
// side without an expression.
bool amplicon_needs_regexp(std::string_view s) { return !search::all_in(s, "ACGTNacgtn-. "); }

// Turns a primer into an expression, one letter at a time: ACR gives AC[AG], and a lower-case r
// gives [ag]. Each degenerate letter becomes a class that takes exactly one character, so a match
// is as long as the primer; the finder relies on this when it works out the end of an amplicon
// from the primer's size.
std::string amplicon_degenerate_regexp(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const char u = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    const bool lower = u != ch;
    const char* piece = nullptr;
    switch (u) {
      case 'T':
      case 'U':
        piece = "[TU]";
        break;
      case 'R':
        piece = "[AG]";
        break;
      case 'Y':
        piece = "[CTU]";
        break;
      case 'S':
        piece = "[CG]";
        break;
      case 'W':
        piece = "[ATU]";
        break;
      case 'K':
        piece = "[GTU]";
        break;
      case 'M':
        piece = "[AC]";
        break;
      case 'B':
        piece = "[CGTU]";
        break;
      case 'D':
        piece = "[AGTU]";
        break;
      case 'H':
        piece = "[ACTU]";
        break;
      case 'V':
        piece = "[ACG]";
        break;
      case 'N':
        piece = "[ACGTU]";
        break;
      default:
        break;
    }
    // Letters without a class, A, C and G among them, stand for themselves.
    if (!piece) {
      append_char(out, static_cast<unsigned char>(ch));
      continue;
    }
    std::string p = piece;
    if (lower) search::lower_in_place(p);
    out += p;
  }
  return out;
}

// IUPAC in either case; U stays as it is.
std::string amplicon_revcomp(std::string_view s) {
  static constexpr auto kTable = base::nucleotide::complement_table({.u_as_t = false});
  return base::nucleotide::reverse_complement(s, kTable);
}

// Builds the primer list and the checked region that the whole run shares. Pairs come from the
// primer file when one is named, and the forward and reverse options are then not looked at;
// otherwise those two make a single pair named ".".
AmpliconPrepared amplicon_prepare(const AmpliconOpts& o) {
  struct Pair {
    std::string name, fwd, rev;
  };
  std::vector<Pair> pairs;
  if (!o.primer_file.empty()) {
    // Read as the plain file it names: "-" is a file of that name and a compressed file gives its
    // compressed bytes, which are no primer table.
    std::unique_ptr<LineReader> in;
    try {
      in = open_plain_text_reader(o.primer_file);
    } catch (const base::InputError& e) {
      throw base::Error("load primers from '" + o.primer_file + "': " + open_failure_text(o.primer_file, e));
    }
    std::string raw;
    while (in->getline(raw)) {
      // Read as text (U+FFFD for bytes that are no UTF-8), trimmed of Unicode white space.
      const std::string text = base::utf8::is_valid(raw) ? raw : base::utf8::decode_lossy(raw);
      const std::string line(base::utf8::trim(text));
      // Blank lines and comments are passed over, and so is a line that has neither two nor three
      // tab-separated fields. With two fields the pair has no reverse primer.
      if (line.empty() || line[0] == '#') continue;
      const auto fields = split_on(line, '\t');
      if (fields.size() == 2)
        pairs.push_back({fields[0], fields[1], ""});
      else if (fields.size() == 3)
        pairs.push_back({fields[0], fields[1], fields[2]});
    }
  } else {
    pairs.push_back({".", o.forward, o.reverse});
  }
  AmpliconPrepared st;
  for (auto& p : pairs) {
    if (!amplicon_valid_primer(p.fwd)) throw base::Error("invalid primer sequence: " + p.fwd);
    if (!amplicon_valid_primer(p.rev)) throw base::Error("invalid primer sequence: " + p.rev);
    AmpliconPrimer pr;
    pr.name = std::move(p.name);
    pr.forward = std::move(p.fwd);
    // The reverse primer is given as it reads on the other strand; its reverse complement is what
    // appears on the strand being searched. For example, AAGC is looked for as GCTT.
    pr.reverse = amplicon_revcomp(p.rev);
    // With a reverse primer alone, its reverse complement takes the forward place, because the
    // finder starts from the forward side and treats an empty reverse as a single-primer search.
    if (pr.forward.empty()) std::swap(pr.forward, pr.reverse);
    st.primers.push_back(std::move(pr));
  }
  // Expressions serve the exact search only. When mismatches are allowed the finder compares the
  // primers letter by letter and does not use them.
  if (o.max_mismatch == 0) {
    for (auto& pr : st.primers) {
      for (int side = 0; side < 2; ++side) {
        const std::string& s = side == 0 ? pr.forward : pr.reverse;
        if (s.empty()) continue;
        const std::string u = upper(s);
        if (!amplicon_needs_regexp(u)) continue;
        try {
          (side == 0 ? pr.forward_regex : pr.reverse_regex).emplace(amplicon_degenerate_regexp(u));
        } catch (const base::Error&) {
          throw base::Error("fail to parse primer containing degenerate base: " + u);
        }
      }
    }
  }
  config::info(std::to_string(st.primers.size()) + " primer pair loaded");
  if (o.region.empty()) return st;
  static const search::ByteRegex shape("-?\\d+:-?\\d+");
  if (!shape.matches(o.region))
    throw base::Error("invalid region: " + o.region + ". type \"molbench amplicon -h\" for more examples");
  const auto pieces = split_on(o.region, ':');
  // Out of range reads as invalid syntax too; the piece is quoted as text (its letters kept).
  const std::int64_t x = search::atoi_checked(pieces[0], false, true);
  const std::int64_t y = search::atoi_checked(pieces[1], false, true);
  // Positions count from 1 at the start and from -1 at the end, so 0 names no position.
  if (x == 0 || y == 0) throw base::Error("both begin and end in region should not be 0");
  const std::string xy = std::to_string(x) + ":" + std::to_string(y);
  // A flanking region may lie before the amplicon, after it or across it, but must run left to
  // right. An inner region from the end to the start (-x:y) is refused here; other orders, such as
  // 60:-60, depend on the amplicon's length and are settled in locate_range.
  if (o.flanking_region) {
    if (x > 0 && y < 0) throw base::Error("invalid flanking region (x:-y): " + xy);
    if (y < x) throw base::Error("invalid flanking region (x should be smaller than y): " + xy);
  } else if (x < 0 && y > 0) {
    throw base::Error("invalid inner region (-x:y): " + xy);
  }
  st.region_begin = x;
  st.region_end = y;
  st.has_region = true;
  return st;
}

// Holds one primer pair against one sequence. All three texts are put in upper case, so the search
// ignores case. An empty sequence, or a pair with both sides empty, is an error rather than a
// miss.
AmpliconFinder::AmpliconFinder(const AmpliconPrimer& p, std::string_view seq, std::uint64_t max_mismatch)
    : fre_(p.forward_regex), rre_(p.reverse_regex), max_mismatch_(max_mismatch) {
  if (seq.empty()) throw base::Error("non-blank sequence needed");
  if (p.forward.empty() && p.reverse.empty()) throw base::Error("at least one primer needed");
  seq_ = upper(seq);
  fwd_ = upper(p.forward);
  rev_ = upper(p.reverse);
}

// Takes the first forward match and the last reverse match, hence the widest amplicon, and
// remembers the outcome, a miss included, so that a second call does not search again. The stored
// begin_ and end_ are 0-based and inclusive; the result is 1-based. With 20-letter primers found
// at 10 and 90, end_ is 109 and the result is 11 to 110.
std::optional<std::pair<std::uint64_t, std::uint64_t>> AmpliconFinder::locate() {
  if (!searched_) {
    searched_ = true;
    if (max_mismatch_ != 0) {
      std::vector<std::size_t> F, R;
      search::hamming_all(seq_, fwd_, max_mismatch_, F);
      if (!F.empty()) {
        // With a single primer the amplicon is the primer's own first match.
        if (rev_.empty()) {
          found_ = true;
          begin_ = F.front();
          end_ = F.front() + fwd_.size() - 1;
          fmm_ = count_diff(seq_, F.front(), fwd_);
          rmm_ = 0;
        } else {
          search::hamming_all(seq_, rev_, max_mismatch_, R);
          // The last reverse match may overlap the forward one but must not start before it.
          if (!R.empty() && R.back() >= F.front()) {
            found_ = true;
            begin_ = F.front();
            end_ = R.back() + rev_.size() - 1;
            fmm_ = count_diff(seq_, F.front(), fwd_);
            rmm_ = count_diff(seq_, R.back(), rev_);
          }
        }
      }
    } else {
      std::size_t p = 0, b = 0, e = 0;
      bool have_p = false;
      if (fre_) {
        have_p = fre_->find(seq_, b, e);
        p = b;
      } else {
        const std::size_t at = seq_.find(fwd_);
        have_p = at != std::string::npos;
        p = at;
      }
      if (have_p) {
        if (rev_.empty()) {
          found_ = true;
          begin_ = p;
          end_ = p + fwd_.size() - 1;
          fmm_ = count_diff(seq_, p, fwd_);
          rmm_ = 0;
        } else {
          std::size_t q = 0;
          bool have_q = false;
          if (rre_) {
            std::size_t from = 0;
            // Successive matches, each search resuming where the previous one ended (a match
            // is as long as the primer, never empty).
            while (from < seq_.size() && rre_->find(std::string_view(seq_).substr(from), b, e) && e > 0) {
              have_q = true;
              // b and e count from the start of the tail that was searched, so `from` is added to
              // give a position in the whole sequence; q has to be taken before `from` moves on.
              q = from + b;
              from += e;
            }
          } else {
            // Resuming one letter after the last match finds overlapping ones too: AAA in AAAA is
            // found at 0 and at 1, and 1 is kept.
            for (std::size_t at = seq_.find(rev_); at != std::string::npos; at = seq_.find(rev_, at + 1)) {
              have_q = true;
              q = at;
            }
          }
          if (have_q && q >= p) {
            found_ = true;
            begin_ = p;
            end_ = q + rev_.size() - 1;
            fmm_ = count_diff(seq_, p, fwd_);
            rmm_ = count_diff(seq_, q, rev_);
          }
        }
      }
    }
  }
  if (!found_) return std::nullopt;
  return std::make_pair(begin_ + 1, end_ + 1);
}

// Turns a region relative to the amplicon into 1-based inclusive positions on the searched
// sequence. Nothing is returned when there is no amplicon or the region comes out empty; a region
// that runs over an end of the sequence is cut there, or dropped in strict mode.
std::optional<std::pair<std::uint64_t, std::uint64_t>> AmpliconFinder::locate_range(std::int64_t x, std::int64_t y,
                                                                                    bool flanking, bool strict) {
  if (x == 0 || y == 0) throw base::Error("both begin and end in region should not be 0");
  const auto amp = locate();
  if (!amp) return std::nullopt;
  const auto s = static_cast<std::int64_t>(amp->first), e = static_cast<std::int64_t>(amp->second);
  const auto L = static_cast<std::int64_t>(seq_.size());
  const std::string xy = std::to_string(x) + ":" + std::to_string(y);
  std::int64_t b, f;
  if (!flanking) {
    if (x < 0 && y > 0) throw base::Error("invalid inner region (-x:y): " + xy);
    // Positive numbers count from the amplicon's first base, negative ones back from its last. For
    // an amplicon at 11 to 110, 1:-1 gives 11 to 110 and 21:-21 gives 31 to 90.
    b = x > 0 ? s - 1 + x : e + 1 + x;
    f = y > 0 ? s - 1 + y : e + 1 + y;
    if (strict) {
      // The limits are those of the sequence, not of the amplicon, so an inner region such as
      // 1:200 may reach past a shorter amplicon.
      if (b < 1 || b > L || f < 1 || f > L) return std::nullopt;
    } else {
      b = std::clamp<std::int64_t>(b, 1, L);
      f = std::clamp<std::int64_t>(f, 1, L);
    }
  } else {
    if (x > 0 && y < 0) throw base::Error("invalid flanking region (x:-y): " + xy);
    // Here positive numbers count from the base after the amplicon and negative ones from the base
    // before it. For 11 to 110, -5:-1 gives 6 to 10, 1:5 gives 111 to 115, and -5:5 gives 6 to 115
    // with the amplicon inside.
    b = x > 0 ? e + x : s + x;
    f = y > 0 ? e + y : s + y;
    // A region wholly past the end is a miss even without strict mode; the check of f below does
    // the same for one wholly before the start.
    if (b > L) return std::nullopt;
    if (b < 1) {
      if (strict) return std::nullopt;
      b = 1;
    }
    if (f > L) {
      if (strict) return std::nullopt;
      f = L;
    }
    if (f < 1) return std::nullopt;
  }
  // An inner region can cross over on a short amplicon: 60:-60 on 11 to 110 gives 70 and 51, which
  // is no region.
  if (b > f) return std::nullopt;
  return std::make_pair(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(f));
}

void run_amplicon(LineReader& in, OutputWriter& out, AmpliconOpts& o) {
  // The prepared primers stay in `o`, so a second input run with the same options neither reads
  // the primer file nor reports the count again.
  if (!o.prepared) o.prepared = amplicon_prepare(o);
  const AmpliconPrepared& st = *o.prepared;
  const std::uint64_t width = config::get().line_width;
  const auto mm = static_cast<std::uint64_t>(o.max_mismatch);
  auto put_seq = [&](std::string& t, const std::string& header, std::string_view seq, const std::string* qual) {
    if (qual) {
      t += '@';
      t += header;
      t += '\n';
      t += seq;
      t += "\n+\n";
      t += *qual;
      t += '\n';
      return;
    }
    t += '>';
    t += header;
    t += '\n';
    // A width of 0 means one line per sequence. The empty sequence is handled here as well, since
    // the loop below would write no line for it.
    if (width == 0 || seq.empty()) {
      t += seq;
      t += '\n';
      return;
    }
    for (std::size_t i = 0; i < seq.size(); i += width) {
      t += seq.substr(i, width);
      t += '\n';
    }
  };
  // Everything one record gives, in output order.
  auto render = [&](const FastxRecord& r, std::string& t) {
    // The buffer is used again for later records, so what the previous one left has to go first.
    t.clear();
    const std::string id = config::id_of(r.name);
    bool matched = false;
    FastxRecord minus;
    for (int strand = 0; strand < 2; ++strand) {
      if (strand == 1) {
        if (o.only_positive_strand) break;
        // The second pass searches the reverse complement of the whole record, with the qualities
        // reversed to stay beside their bases. It is made once and serves all primer pairs.
        minus.seq = amplicon_revcomp(r.seq);
        if (r.qual) minus.qual = std::string(r.qual->rbegin(), r.qual->rend());
      }
      const FastxRecord& sr = strand == 0 ? r : minus;
      for (const auto& pr : st.primers) {
        AmpliconFinder finder(pr, sr.seq, mm);
        const auto hit = st.has_region
                             ? finder.locate_range(st.region_begin, st.region_end, o.flanking_region, o.strict_mode)
                             : finder.locate();
        if (!hit) continue;
        matched = true;
        const auto [b, e] = *hit;
        // In exact mode the counts are reported as 0, because the finder's own count would take a
        // matched degenerate letter for a mismatch.
        const std::uint64_t fm = mm != 0 ? finder.forward_mismatches() : 0;
        const std::uint64_t rm = mm != 0 ? finder.reverse_mismatches() : 0;
        const std::string_view bases = std::string_view(sr.seq).substr(b - 1, e - b + 1);
        if (o.bed) {
          const std::uint64_t L = r.seq.size();
          // BED positions are 0-based, end-exclusive and on the record's own strand. In a record
          // of 200 bases, a hit at 11 to 110 on the reverse complement becomes 90 to 190; the
          // bases written stay as read on the strand of the hit.
          const std::uint64_t start = strand == 0 ? b - 1 : L - e;
          const std::uint64_t end = strand == 0 ? e : L - b + 1;
          t += id + "\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" + pr.name + "\t0\t" +
               (strand == 0 ? "+" : "-") + "\t";
          t += bases;
          if (o.output_mismatches)
            t += "\t" + std::to_string(fm + rm) + "\t" + std::to_string(fm) + "\t" + std::to_string(rm);
          t += '\n';
        } else {
          // The name comes from the original record, since `minus` is given only bases and
          // qualities.
          std::string header = r.name;
          if (o.output_mismatches)
            header +=
                " mismatches=" + std::to_string(fm + rm) + "(" + std::to_string(fm) + "+" + std::to_string(rm) + ")";
          if (sr.qual) {
            const std::string q = sr.qual->substr(b - 1, e - b + 1);
            put_seq(t, header, bases, &q);
          } else {
            put_seq(t, header, bases, nullptr);
          }
        }
      }
    }
    // A match on either strand, by any pair, keeps the record from being written as unmatched.
    if (o.save_unmatched && !matched) put_seq(t, r.name, r.seq, r.qual ? &*r.qual : nullptr);
  };
  // Records rendered side by side when several threads are asked for; written, and their errors
  // raised, in record order.
  FastxReader reader(in);
  search::RecordChunks chunks(config::get().threads, o.immediate_output);
  auto& records = chunks.records();
  std::vector<std::string> texts(chunks.size()), failed(chunks.size());
  while (const std::size_t n = chunks.next(reader)) {
    if (chunks.side_by_side()) {
      chunks.parallel(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          // Slots are used again by the next chunk, and an empty text means the record went well,
          // so an old error must not remain.
          failed[i].clear();
          try {
            render(records[i], texts[i]);
          } catch (const base::Error& e) {
            failed[i] = e.top();
          }
        }
      });
      // Records before the first failed one are still written, as they would be when rendered one
      // by one.
      for (std::size_t i = 0; i < n; ++i) {
        if (!failed[i].empty()) throw base::Error(failed[i]);
        out.write(texts[i]);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        render(records[i], texts[0]);
        out.write(texts[0]);
        if (o.immediate_output) out.flush();
      }
    }
  }
}

namespace {

// Binds the option table to its own fields and runs the search over each input in turn. All inputs
// share o_, which is how the prepared primers carry over from one to the next.
class AmpliconCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return {
        // No value of this command is taken from a separate word that begins with a hyphen.
        no_hyphen_value(value_opt('o', "out-file", "OUT_FILE", &out_file_)),
        no_hyphen_value(value_opt('F', "forward", "FORWARD", &o_.forward)),
        no_hyphen_value(value_opt('R', "reverse", "REVERSE", &o_.reverse)),
        no_hyphen_value(value_opt('m', "max-mismatch", "MAX_MISMATCH", &o_.max_mismatch)),
        flag_opt('M', "output-mismatches", &o_.output_mismatches),
        no_hyphen_value(input_opt('p', "primer-file", "PRIMER_FILE", &o_.primer_file)),
        no_hyphen_value(value_opt('r', "region", "REGION", &o_.region)),
        flag_opt('f', "flanking-region", &o_.flanking_region),
        flag_opt('s', "strict-mode", &o_.strict_mode),
        flag_opt('P', "only-positive-strand", &o_.only_positive_strand),
        flag_opt(0, "bed", &o_.bed),
        flag_opt('I', "immediate-output", &o_.immediate_output),
        flag_opt('u', "save-unmatched", &o_.save_unmatched),
    };
  }
  void run() override {
    auto out = open_writer(out_file_);
    for (auto& r : open_inputs(inputs, {.text_before_header = true})) run_amplicon(*r, *out, o_);
    // Reached only when every input went through; an error in any record leaves before it.
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  AmpliconOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_amplicon_command() { return std::make_unique<AmpliconCommand>(); }

}  // namespace orvan::molbench
