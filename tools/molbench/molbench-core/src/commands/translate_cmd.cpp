/*
 * Translates nucleotide records into protein in one or more reading frames, or prints genetic code
 * tables instead. The run_translate function validates the options first, then handles the listing
 * requests, and only then reads the inputs, fixing an alphabet per input and looping over the
 * frames for each record. Each translation is written whole, or cut at its stops by
 * write_out_subseqs with coordinates mapped back to the nucleotide sequence. TranslateCommand
 * gathers the options and opens the output before that function runs.
 */
#include "translate_cmd.hpp"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "alphabet.hpp"
#include "factories.hpp"
#include "fasta_index.hpp"
#include "genetic_code.hpp"

namespace orvan::molbench {

// Splits at the first run of blanks: "seq1", two spaces, "some text" gives "seq1" and "some text".
// With a configured ID pattern the description is always empty, and a header that begins with a
// blank gives an empty ID.
std::pair<std::string, std::string> parse_id_and_desc(const std::string& header) {
  if (!config::get().id_pattern.empty()) return {config::id_of(header), ""};
  const std::size_t sep = header.find_first_of(" \t");
  if (sep == std::string::npos) return {header, ""};
  const std::size_t desc = header.find_first_not_of(" \t", sep);
  return {header.substr(0, sep), desc == std::string::npos ? "" : header.substr(desc)};
}

std::vector<int> parse_frames(const std::vector<std::string>& texts) {
  std::vector<int> frames;
  for (const auto& t : texts) {
    // At least one digit must follow the optional sign, so an empty text and a lone "-" both fail.
    std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool ok = i < t.size();
    for (std::size_t j = i; j < t.size(); ++j) ok = ok && t[j] >= '0' && t[j] <= '9';
    long long v = 0;
    if (ok) {
      // The strtoll function does not clear errno on success, so an old ERANGE would otherwise
      // look like an overflow. Since the digits were checked above, range is all that remains to
      // test.
      errno = 0;
      v = std::strtoll(t.c_str(), nullptr, 10);
      ok = errno != ERANGE && v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
    }
    if (!ok)
      throw base::Error(
          "invalid frame(s): " + t +
          ". available: 1, 2, 3, -1, -2, -3, and 6 for all. multiple frames should be separated by comma");
    // Returns at once: frames collected so far are replaced by the full six, and the texts after
    // this one are not checked.
    if (v == 6) return {1, 2, 3, -1, -2, -3};
    if (v == 0 || v > 3 || v < -3)
      throw base::Error("invalid frame: " + std::to_string(v) + ". available: 1, 2, 3, -1, -2, -3, and 6 for all");
    // Order and duplicates are kept, so "1,1" writes each record twice.
    frames.push_back(static_cast<int>(v));
  }
  return frames;
}

namespace {

// Cuts tr at each '*' and writes the pieces of at least min_len letters. Stops are not part of a
// piece, and the last piece needs no stop after it.
void write_out_subseqs(OutputWriter& out, const std::string& tr, std::size_t seq_len, const std::string& id,
                       const std::string& desc, int frame, std::int64_t min_len, std::uint64_t width) {
  const auto L = static_cast<std::int64_t>(seq_len);
  auto emit = [&](std::int64_t s, std::int64_t e) {
    // Here s and e are a half-open range of letters in tr, while b and c are 1-based inclusive
    // bases on the given strand. For 10 bases, s = 0 and e = 3, frame 2 gives 2 to 2 - 1 + 9 = 10,
    // and frame -1 gives 10 - 1 + 2 - 9 = 2 to 10 - 1 + 1 - 0 = 10. Begin is thus the smaller
    // number on both strands.
    const std::int64_t b = frame > 0 ? frame + 3 * s : L + frame + 2 - 3 * e;
    const std::int64_t c = frame > 0 ? frame - 1 + 3 * e : L + frame + 1 - 3 * s;
    out.write(">" + id + "_frame=" + std::to_string(frame) + "_begin=" + std::to_string(b) +
              "_end=" + std::to_string(c) + " " + desc + "\n");
    out.write(wrap(std::string_view(tr).substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)), width));
    out.put('\n');
  };
  // A value of -1 means no piece is open. The test for it below keeps neighbouring stops from
  // producing empty pieces, even when min_len is 0.
  std::int64_t s = -1;
  const auto n = static_cast<std::int64_t>(tr.size());
  for (std::int64_t i = 0; i < n; ++i) {
    if (tr[static_cast<std::size_t>(i)] != '*') {
      if (s < 0) s = i;
      continue;
    }
    if (s >= 0 && i - s >= min_len) emit(s, i);
    s = -1;
  }
  if (s >= 0 && n - s >= min_len) emit(s, n);
}

}  // namespace

void run_translate(OutputWriter& out, const TranslateOpts& o) {
  if (o.transl_table < 1) throw base::Error("value of flag --transl-table should be greater than 0");
  const CodonTable* code = find_table(o.transl_table);
  if (!code) throw base::Error("invalid translate table: " + std::to_string(o.transl_table));
  // The same fallback to frame 1 exists in TranslateCommand; this one serves callers that fill
  // TranslateOpts themselves.
  const std::vector<int> frames = parse_frames(o.frame.empty() ? std::vector<std::string>{"1"} : o.frame);
  if (o.min_len < 0) throw base::Error("value of flag --min-len should be greater than 0");
  // Zero in either option lists the numbers and names of the tables and wins over a positive value
  // in the other. Negative values in both mean that no listing is wanted. The table, frame and
  // length checks above apply to listings too.
  if (o.list_transl_table_amb == 0 || o.list_transl_table == 0) {
    for (const auto& t : genetic_codes()) out.write(std::to_string(t.id) + "\t" + t.name + "\n");
    return;
  }
  if (o.list_transl_table_amb > 0 || o.list_transl_table > 0) {
    // When both options are positive, the one with ambiguous codons decides.
    const bool amb = o.list_transl_table_amb > 0;
    if (const CodonTable* t = find_table(amb ? o.list_transl_table_amb : o.list_transl_table))
      out.write(t->describe(amb));
    return;
  }
  const auto paths = config::get().skip_file_check ? with_input_list(o.inputs, false) : resolve_inputs(o.inputs, true);
  const std::uint64_t width = config::get().line_width;
  const std::uint64_t guess = config::get().alphabet_guess_seq_length;
  const std::string fixed = configured_alphabet_name();
  const TranslateFlags flags{o.trim, o.clean, o.allow_unknown_codon, o.init_codon_as_m};
  // Set outside the loop over inputs, so the nucleotide check is made once, on the first record
  // taken in the whole run.
  bool first_of_run = true;
  FastxRecord r;
  for (const auto& p : paths) {
    // Opened as any input is opened: a failure reads as the opener words it, with no prefix.
    auto in = open_reader(p);
    check_fastx_start(*in, {.max_feeds = kAnyLineFeeds, .crlf_pairs = false});
    FastxReader reader(*in);
    std::string alphabet;
    bool first = true;
    while (reader.next(r)) {
      // A bare ">" line with no sequence is passed over: taking it as the input's end dropped every
      // record after it without a word.
      if (!reader.fastq() && r.name.empty() && r.seq.empty()) continue;
      if (first) {
        // The first record taken from an input settles the alphabet for the rest of it; a
        // configured name prevents the guess.
        alphabet = fixed.empty() ? guess_alphabet_less_conservatively(r.seq, guess) : fixed;
        first = false;
      }
      if (first_of_run) {
        if (alphabet != "DNA" && alphabet != "RNA" && alphabet != "DNAredundant" && alphabet != "RNAredundant")
          throw base::Error("command 'molbench translate' only apply to DNA/RNA sequences");
        first_of_run = false;
      }
      const auto [id, desc] = parse_id_and_desc(r.name);
      for (int f : frames) {
        std::string tr;
        try {
          // Nothing has been written for this frame yet, so a failure leaves no half-finished
          // record.
          tr = seq_translate(alphabet, *code, r.seq, f, flags);
        } catch (const base::Error&) {
          if (!o.skip_translate_errors) throw;
          // With errors skipped, the frame still gets a header followed by an empty line, without
          // the frame suffix.
          out.write(">" + id + " " + desc + "\n\n");
          continue;
        }
        if (o.out_subseqs) {
          // The length passed is that of the nucleotide sequence, which the negative frames need
          // to count from the far end. This branch takes precedence over append_frame, as its
          // headers name the frame anyway.
          write_out_subseqs(out, tr, r.seq.size(), id, desc, f, o.min_len, width);
          continue;
        }
        if (o.append_frame)
          out.write(">" + id + "_frame=" + std::to_string(f) + " " + desc + "\n");
        else
          out.write(">" + r.name + "\n");
        out.write(wrap(tr, width));
        out.put('\n');
      }
    }
  }
}

namespace {

class TranslateCommand final : public Command {
 public:
  // The frames and the numbers take a separate word that begins with a hyphen (-1); the output
  // file does not.
  std::vector<Opt> options() override {
    std::vector<Opt> table = {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('f', "frame", "FRAME", &frames_, "cadres séparés par des virgules (\"-1\" accepté)"),
        value_opt('T', "transl-table", "TRANSL_TABLE", &o_.transl_table),
        flag_opt(0, "trim", &o_.trim),
        flag_opt(0, "clean", &o_.clean),
        flag_opt('x', "allow-unknown-codon", &o_.allow_unknown_codon),
        flag_opt('M', "init-codon-as-M", &o_.init_codon_as_m),
        value_opt('l', "list-transl-table", "LIST_TRANSL_TABLE", &o_.list_transl_table),
        value_opt('L', "list-transl-table-with-amb-codons", "LIST_TRANSL_TABLE_AMB", &o_.list_transl_table_amb),
        flag_opt('F', "append-frame", &o_.append_frame),
        flag_opt('s', "out-subseqs", &o_.out_subseqs),
        value_opt('m', "min-len", "MIN_LEN", &o_.min_len),
        flag_opt('e', "skip-translate-errors", &o_.skip_translate_errors),
    };
    return hyphen_values_attached(std::move(table), {"frame", "transl-table", "list-transl-table",
                                                     "list-transl-table-with-amb-codons", "min-len"});
  }
  void run() override {
    o_.inputs = inputs;
    o_.frame = split_commas(frames_);
    if (o_.frame.empty()) o_.frame = {"1"};
    auto out = open_writer(out_file_);
    // An invalid option is thrown from in here, after the writer was opened, and finish is then
    // not reached.
    run_translate(*out, o_);
    out->finish();
  }

 private:
  TranslateOpts o_;
  std::optional<std::string> out_file_;
  std::vector<std::string> frames_;
};

}  // namespace

std::unique_ptr<Command> make_translate_command() { return std::make_unique<TranslateCommand>(); }

}  // namespace orvan::molbench
