/*
 * Filters, transforms and prints FASTA or FASTQ records for one command. The options write into a
 * SeqArgs, which run converts to SeqOpts, checks and warns about before it opens the output and
 * hands each input to run_seq. That function takes the format from the first byte and passes the
 * records one by one to process_record, which may drop, edit and write them. The alphabet guessed
 * from an input's first record steers complementing and T/U conversion for the rest of that input.
 */
#include "seq_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "factories.hpp"
#include "seq_color.hpp"

namespace orvan::molbench {

// Returns the message for the first rule broken, or nothing when the settings hold. A negative
// bound means "not set", so minimum and maximum are compared only when both are at least 0; equal
// bounds pass.
std::optional<std::string> validate_seq_opts(const SeqOpts& o) {
  if (o.qual_ascii_base < 1) return "value of flag --qual-ascii-base should be greater than 0";
  if (o.gap_letters.empty()) return "value of flag -G (--gap-letters) should not be empty";
  for (char c : o.gap_letters)
    if (static_cast<unsigned char>(c) > 127) return "value of -G (--gap-letters) contains non-ASCII characters";
  if (o.min_len >= 0 && o.max_len >= 0 && o.max_len < o.min_len)
    return "value of flag -M (--max-len) should be >= value of flag -m (--min-len)";
  if (o.min_qual >= 0 && o.max_qual >= 0 && o.min_qual > o.max_qual)
    return "value of flag -Q (--min-qual) should be <= value of flag -R (--max-qual)";
  return std::nullopt;
}

std::optional<std::string> validate_seq_case_opts(const SeqOpts& o) {
  if (o.upper_case && o.lower_case) return "could not give both flags -l (--lower-case) and -u (--upper-case)";
  return std::nullopt;
}

// Writes messages and refuses nothing. An explicit protein type with complement can draw two
// warnings, the recommendation and, unless quiet is set, the note that complementing has no
// effect; the automatic type gets that note from process_record, once the alphabet is known.
void emit_seq_warnings(const SeqArgs& a) {
  const SeqType t = config::get().seq_type;
  if ((a.min_len >= 0 || a.max_len >= 0) && !a.remove_gaps)
    config::warn("you may switch on flag -g/--remove-gaps to remove spaces");
  if (a.complement && (t == SeqType::automatic || t == SeqType::protein))
    config::warn("flag -t (--seq-type) (DNA/RNA) is recommended for computing complement sequences");
  if ((t == SeqType::dna || t == SeqType::rna || t == SeqType::protein) && !a.validate_seq)
    config::info("when flag -t (--seq-type) given, flag -v (--validate-seq) is automatically switched on");
  if (a.complement && (t == SeqType::unlimit || (t == SeqType::protein && !config::get().quiet)))
    config::warn("complement does no take effect on protein/unlimit sequence");
}

// Averages error probabilities and not the scores themselves, so poor bases weigh more. Scores 10
// and 30 give (0.1 + 0.001) / 2 = 0.0505, which is about 12.97 and not 20. Missing or empty
// qualities give 0, which also avoids a division by zero.
double avg_qual(const std::optional<std::string>& qual, std::int64_t base) {
  if (!qual || qual->empty()) return 0.0;
  std::array<double, 256> prob{};
  for (int q = 0; q < 256; ++q) prob[q] = std::pow(10.0, -q / 10.0);
  double sum = 0;
  for (char c : *qual) {
    std::int64_t q = static_cast<unsigned char>(c) - base;
    // Characters below the base count as score 0, the worst; the cap of 255 below keeps the index
    // inside the table.
    if (q < 0) q = 0;
    sum += prob[static_cast<std::size_t>(std::min<std::int64_t>(q, 255))];
  }
  return -10.0 * std::log10(sum / static_cast<double>(qual->size()));
}

// Starts from the identity, so bytes without a partner, such as gaps, N, S and W, map to
// themselves. Protein and Unlimit return that identity table, which makes complementing a no-op
// for them.
std::array<unsigned char, 256> complement_table(Alphabet a) {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  auto pair = [&](char x, char y) {
    // Each pair is entered for both cases and in both directions; adding 32 turns an ASCII capital
    // into its small letter.
    for (int lower = 0; lower < 2; ++lower) {
      const unsigned char px = static_cast<unsigned char>(lower ? x + 32 : x);
      const unsigned char py = static_cast<unsigned char>(lower ? y + 32 : y);
      t[px] = py;
      t[py] = px;
    }
  };
  const bool rna = a == Alphabet::RNA || a == Alphabet::RNAredundant;
  if (a == Alphabet::Protein || a == Alphabet::Unlimit) return t;
  pair('A', rna ? 'U' : 'T');
  pair('C', 'G');
  if (a == Alphabet::DNAredundant || a == Alphabet::RNAredundant) {
    pair('B', 'V');
    pair('D', 'H');
    pair('K', 'M');
    pair('R', 'Y');
  }
  return t;
}

// Puts line feeds between pieces but none at the end, which the caller adds. Ten bytes at width 4
// become 4 + 4 + 2 with two breaks, exactly the 10 + 10 / 4 = 12 bytes reserved. Width 0 means no
// wrapping.
std::string wrap_bytes(const std::string& text, std::uint64_t width) {
  if (width == 0 || text.size() <= width) return text;
  std::string out;
  out.reserve(text.size() + text.size() / width);
  for (std::size_t i = 0; i < text.size(); i += width) {
    if (i) out.push_back('\n');
    out.append(text, i, width);
  }
  return out;
}

SeqOpts seq_opts_from(const SeqArgs& a, bool output_is_file) {
  SeqOpts o;
  o.gap_letters = a.gap_letters;
  o.min_len = a.min_len;
  o.max_len = a.max_len;
  o.line_width = config::get().line_width;
  o.qual_ascii_base = a.qual_ascii_base;
  o.min_qual = a.min_qual;
  o.max_qual = a.max_qual;
  o.reverse = a.reverse;
  o.complement = a.complement;
  o.only_id = a.only_id;
  o.only_name = a.only_name;
  o.only_seq = a.only_seq;
  o.only_qual = a.only_qual;
  o.upper_case = a.upper_case;
  o.lower_case = a.lower_case;
  o.remove_gaps = a.remove_gaps;
  o.dna2rna = a.dna2rna;
  o.rna2dna = a.rna2dna;
  o.validate_seq = a.validate_seq;
  // Colour is dropped for a file, whatever the flag says; run warns about that separately.
  o.color = a.color && !output_is_file;
  return o;
}

namespace {

// Settings worked out once per run_seq call and only read per record. It borrows opts, so the
// SeqOpts must outlive it.
struct SeqContext {
  std::array<bool, 256> gap{};
  const SeqOpts* opts = nullptr;
  std::uint64_t line_width = 0;
  bool min_len_on = false, max_len_on = false, min_qual_on = false, max_qual_on = false;
};

// What changes while one input is read. run_seq starts a fresh one for each input, so the alphabet
// is guessed anew and the "already RNA" or "already DNA" warning can appear once per input.
struct SeqState {
  std::uint64_t written = 0;
  std::optional<Alphabet> alphabet;
  std::array<unsigned char, 256> comp{};
  bool is_fastq = false;
  bool conversion_warned = false;
};

// Edits the record in place, in a fixed order: gaps, filters, reversal, complement, T/U
// conversion, letter case, then output. An early return drops the record without writing or
// counting it.
void process_record(FastxRecord& r, SeqState& st, OutputWriter& out, const SeqContext& cx) {
  const SeqOpts& o = *cx.opts;
  // Runs on the first record before any filter, so even a record that is then dropped decides the
  // alphabet for the whole input. comp is filled only when complementing is asked for.
  if (!st.alphabet) {
    st.alphabet = reader_alphabet(std::string_view(r.seq));
    if (o.complement) st.comp = complement_table(*st.alphabet);
  }
  if (o.remove_gaps) {
    auto is_gap = [&](char c) { return cx.gap[static_cast<unsigned char>(c)]; };
    // Sequence and quality are rebuilt together so that each score stays with its base; the size
    // check covers a quality string shorter than the sequence.
    if (r.qual) {
      std::string s, q;
      for (std::size_t i = 0; i < r.seq.size(); ++i) {
        if (is_gap(r.seq[i])) continue;
        s.push_back(r.seq[i]);
        if (i < r.qual->size()) q.push_back((*r.qual)[i]);
      }
      r.seq = std::move(s);
      r.qual = std::move(q);
    } else {
      r.seq.erase(std::remove_if(r.seq.begin(), r.seq.end(), is_gap), r.seq.end());
    }
  }
  // Measured after gap removal: "AC--GT" counts as 4 when gaps are removed and as 6 otherwise.
  const auto len = static_cast<std::int64_t>(r.seq.size());
  if (cx.min_len_on && len < o.min_len) return;
  if (cx.max_len_on && len > o.max_len) return;
  if (cx.min_qual_on || cx.max_qual_on) {
    const double q = avg_qual(r.qual, o.qual_ascii_base);
    // The lower bound is inclusive and the upper one exclusive: with bounds 20 and 30, an average
    // of exactly 20 stays and exactly 30 goes. A record without qualities averages 0 and so fails
    // any active lower bound.
    if (cx.min_qual_on && q < o.min_qual) return;
    if (cx.max_qual_on && q >= o.max_qual) return;
  }
  // Name and sequence flags given together cancel out and the full record is printed. The quality
  // flag has effect only when neither of them is set.
  bool write_header = true, write_seq = true, write_qual = st.is_fastq;
  if (o.only_name && !o.only_seq) {
    write_seq = write_qual = false;
  } else if (o.only_seq && !o.only_name) {
    write_header = write_qual = false;
  } else if (o.only_qual && !o.only_name && !o.only_seq) {
    if (!st.is_fastq) throw base::Error("FASTA format has no quality. So do not just use flag -q (--qual)");
    write_header = write_seq = false;
  }
  // The '@', '>' and '+' marks belong to a complete record; a name printed alone comes out bare.
  const bool whole = write_header && write_seq;
  const std::string header = o.only_id ? config::id_of(r.name) : r.name;
  if (write_header) {
    if (whole) out.put(st.is_fastq ? '@' : '>');
    out.write(header);
    out.put('\n');
  }
  // Qualities turn with the bases so that the scores still line up. Complementing afterwards needs
  // no change to them, as it keeps positions.
  if (o.reverse) {
    std::reverse(r.seq.begin(), r.seq.end());
    if (r.qual) std::reverse(r.qual->begin(), r.qual->end());
  }
  if (o.complement) {
    const SeqType t = config::get().seq_type;
    if (t == SeqType::automatic &&
        (*st.alphabet == Alphabet::Unlimit || (*st.alphabet == Alphabet::Protein && !config::get().quiet)))
      config::warn("complement does no take effect on protein/unlimit sequence");
    for (char& c : r.seq) c = static_cast<char>(st.comp[static_cast<unsigned char>(c)]);
  }
  if (write_seq) {
    const Alphabet a = *st.alphabet;
    // Conversion comes after complementing because the table follows the input's own alphabet: for
    // DNA, A becomes T there and then U here. Converting first would leave U without a partner in
    // the DNA table.
    if (o.dna2rna) {
      if (a == Alphabet::RNA || a == Alphabet::RNAredundant) {
        if (!st.conversion_warned) config::warn("it's already RNA, no need to convert");
        st.conversion_warned = true;
      } else {
        for (char& c : r.seq) c = c == 'T' ? 'U' : c == 't' ? 'u' : c;
      }
    }
    if (o.rna2dna) {
      if (a == Alphabet::DNA || a == Alphabet::DNAredundant) {
        if (!st.conversion_warned) config::warn("it's already DNA, no need to convert");
        st.conversion_warned = true;
      } else {
        for (char& c : r.seq) c = c == 'U' ? 'T' : c == 'u' ? 't' : c;
      }
    }
    if (o.lower_case) {
      for (char& c : r.seq)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    } else if (o.upper_case) {
      for (char& c : r.seq)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (o.color) {
      // Colouring follows the configured type and not the guessed alphabet. FASTA text is wrapped
      // before it is coloured, so the line width counts sequence letters.
      const bool protein = config::get().seq_type == SeqType::protein;
      if (st.is_fastq)
        out.write(colorize_with_quals(protein, r.seq, r.qual.value_or(std::string())));
      else
        out.write(colorize(protein, wrap_bytes(r.seq, cx.line_width)));
      out.put('\n');
    } else {
      // Wrapped straight into the output buffer: no copy of the sequence per record.
      const std::string_view sv(r.seq);
      // Width 0 makes the whole sequence one piece. For an empty sequence w is 0 too, but the loop
      // body then never runs, so the step of 0 does no harm and a bare line feed is written.
      const std::size_t w = cx.line_width > 0 ? cx.line_width : sv.size();
      for (std::size_t i = 0; i < sv.size(); i += w) {
        if (i) out.put('\n');
        out.write(sv.substr(i, w));
      }
      out.put('\n');
    }
  }
  if (write_qual && r.qual) {
    if (whole) out.write("+\n");
    out.write(o.color ? colorize_quals(*r.qual) : *r.qual);
    out.put('\n');
  }
  ++st.written;
}

}  // namespace

// Repeats both checks that the command has made, so direct callers are covered as well. Returns
// the number of records written, not read.
std::uint64_t run_seq(LineReader& in, OutputWriter& out, const SeqOpts& o) {
  if (auto m = validate_seq_opts(o)) throw base::Error(*m);
  if (auto m = validate_seq_case_opts(o)) throw base::Error(*m);
  SeqContext cx;
  for (char c : o.gap_letters) cx.gap[static_cast<unsigned char>(c)] = true;
  cx.opts = &o;
  SeqState st;
  const auto first = in.peek();
  // Anything but a leading '@', including an empty input, goes to the FASTA reader.
  st.is_fastq = first && *first == '@';
  // Wrapping applies to full FASTA records and to names; FASTQ, sequence-only and quality-only
  // output stay on one line each.
  cx.line_width = (st.is_fastq || o.only_seq || o.only_qual) ? 0 : o.line_width;
  cx.min_len_on = o.min_len >= 0;
  cx.max_len_on = o.max_len >= 0;
  // Quality bounds switch on above 0, whereas a length bound of 0 is active: a maximum length of 0
  // keeps only empty sequences.
  cx.min_qual_on = o.min_qual > 0;
  cx.max_qual_on = o.max_qual > 0;
  FastxRecord rec;
  if (!st.is_fastq) {
    FastaReader reader(in);
    while (reader.next(rec)) process_record(rec, st, out, cx);
  } else {
    FastqReader reader(in);
    while (reader.next(rec)) process_record(rec, st, out, cx);
  }
  return st.written;
}

namespace {

// A quality bound is a decimal float (digits with an optional fraction and exponent, or the words for
// infinity and not-a-number): hexadecimal and a not-a-number payload are refused as the command line
// is read, and a number beyond the float range is the infinity it rounds to.
Opt decimal_float(Opt o) {
  o.decimal_float = true;
  return o;
}

class SeqCommand final : public Command {
 public:
  // The options hold pointers into a_, so parsing fills this object directly and it must stay
  // alive and in place until parsing is done.
  std::vector<Opt> options() override {
    SeqArgs& a = a_;
    // A separate value word that begins with a hyphen is another option (-o -x lacks its file),
    // but for the four bounds, which take a negative number so (-m -1).
    return hyphen_values_attached({
        count_opt('m', "min-len", "MIN_LEN", &a.min_len),
        count_opt('M', "max-len", "MAX_LEN", &a.max_len),
        value_opt('o', "out-file", "OUT_FILE", &a.out_file),
        flag_opt('r', "reverse", &a.reverse),
        flag_opt('p', "complement", &a.complement),
        flag_opt('i', "only-id", &a.only_id),
        flag_opt('n', "name", &a.only_name),
        flag_opt('s', "seq", &a.only_seq),
        flag_opt('q', "qual", &a.only_qual),
        flag_opt('u', "upper-case", &a.upper_case),
        flag_opt('l', "lower-case", &a.lower_case),
        flag_opt('g', "remove-gaps", &a.remove_gaps),
        value_opt('G', "gap-letters", "GAP_LETTERS", &a.gap_letters),
        flag_opt(0, "dna2rna", &a.dna2rna),
        flag_opt(0, "rna2dna", &a.rna2dna),
        flag_opt('k', "color", &a.color),
        value_opt('b', "qual-ascii-base", "QUAL_ASCII_BASE", &a.qual_ascii_base),
        decimal_float(count_opt('Q', "min-qual", "MIN_QUAL", &a.min_qual)),
        decimal_float(count_opt('R', "max-qual", "MAX_QUAL", &a.max_qual)),
        flag_opt('v', "validate-seq", &a.validate_seq),
    }, {"min-len", "max-len", "min-qual", "max-qual"});
  }
  // Both checks come before the output is opened, so a refused command line does not reach
  // open_writer. The case conflict is tested after the warnings, which therefore still appear
  // ahead of that error.
  void run() override {
    a_.inputs = inputs;
    const bool to_file = output_is_file(a_.out_file);
    const SeqOpts o = seq_opts_from(a_, to_file);
    if (auto m = validate_seq_opts(o)) throw base::Error(*m);
    emit_seq_warnings(a_);
    if (auto m = validate_seq_case_opts(o)) throw base::Error(*m);
    if (a_.color && to_file) config::warn("flag -k/--color only applies for stdout");
    auto out = open_writer(a_.out_file);
    // Only line feeds may come before the first record (a carriage return there is refused).
    for (auto& r : open_inputs(inputs, {.crlf_pairs = false})) run_seq(*r, *out, o);
    // Reached once all inputs are through; an exception from run_seq skips it.
    out->finish();
  }

 private:
  SeqArgs a_;
};

}  // namespace

std::unique_ptr<Command> make_seq_command() { return std::make_unique<SeqCommand>(); }

}  // namespace orvan::molbench
