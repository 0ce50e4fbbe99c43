/*
 * Computes the figures of each input and writes them as tab-separated lines or one aligned table.
 * StatsCommand opens the inputs in turn and passes each to run_stats, which has collect read the
 * records and then writes or stores a row. StatsState links these calls: it counts files so that
 * the last one triggers finish_run, and it holds the table rows, whose column widths depend on all
 * of them. n_files must be set before the first run_stats call, which copies it into the state.
 */
#include "stats_cmd.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../command.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "../length_stats.hpp"
#include "../quality_table.hpp"
#include "alphabet.hpp"
#include "factories.hpp"
#include "stats_table.hpp"

namespace orvan::molbench {

// Case is ignored. An empty name is accepted and gives 0, so quality bytes are then taken as
// scores as they stand; nullopt marks an unknown name.
std::optional<int> quality_encoding_offset(const std::string& name) {
  std::string n = name;
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n == "sanger" || n == "illumina-1.8+") return 33;
  if (n == "solexa" || n == "illumina-1.3+" || n == "illumina-1.5+") return 64;
  if (n.empty()) return 0;
  return std::nullopt;
}

// The error probability of a score, 10^(-q/10): 20 gives 0.01 and 30 gives 0.001. Negative scores
// count as 0 and give 1, as do scores above 254.
double qual_map(std::int64_t q) {
  if (q > 254) return 1.0;
  return std::pow(10.0, -static_cast<double>(std::max<std::int64_t>(q, 0)) / 10.0);
}

std::optional<std::string> validate_stats_opts(const StatsOpts& o) {
  if (o.gap_letters.empty()) return "value of flag -G (--gap-letters) should not be empty";
  for (char c : o.gap_letters)
    if (static_cast<unsigned char>(c) > 127) return "value of -G (--gap-letters) contains non-ASCII characters";
  if (!quality_encoding_offset(o.fq_encoding))
    return "unsupported quality encoding: " + o.fq_encoding +
           ". available values: 'sanger', 'solexa', 'illumina-1.3+', 'illumina-1.5+', 'illumina-1.8+'";
  for (const auto& piece : nx_raw_labels(o.n_stats)) {
    // A decimal float: no hexadecimal, no payload after nan, no blank.
    const auto parsed = read_decimal_float(piece);
    if (!parsed) return "the value of -N/--N should be a float: " + piece;
    const double v = *parsed;
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(v >= 0 && v <= 100)) return "the value of -N/--N should be in the range of [0, 100]: " + piece;
  }
  return std::nullopt;
}

namespace {

// The message of a file's failure with the file named once: readers that already put the path first
// are not prefixed again.
std::string named(const std::string& name, const std::string& message, const std::string& path = {}) {
  // With name "r.fa" and path "/data/r.fa", the message "/data/r.fa: truncated" becomes "r.fa:
  // truncated"; substr keeps the colon.
  for (const std::string& p : {name, path})
    if (!p.empty() && message.rfind(p + ": ", 0) == 0) return name + message.substr(p.size());
  return name + ": " + message;
}

void emit_progress(std::uint64_t n) {
  const std::string s = std::to_string(n) + " / " + std::to_string(n);
  // "5 / 5" has 5 characters and gets a bar of 6. From 10 characters on the bar is 1, which also
  // keeps the unsigned subtraction from wrapping.
  const std::string bar(s.size() < 10 ? 11 - s.size() : 1, '=');
  std::fprintf(stderr, "processed files:  %s [%s] ETA: 0s\n", s.c_str(), bar.c_str());
  for (int i = 0; i < 2; ++i) std::fprintf(stderr, "\x1b[1A\x1b[Jprocessed files:  %s [] ETA: 0s. done\n", s.c_str());
}

// Rounds a value that is not negative; `nudge` must be half a unit of the last digit kept. With
// scale 10 and nudge 0.05, 2.36 becomes 2.41, then 24.1, is cut to 24 and gives 2.4.
double round_to(double v, double scale, double nudge) { return std::trunc((v + nudge) * scale) / scale; }

// Reads one file into `info`; read errors propagate as base::Error.
StatsInfo collect(LineReader& in, const StatsOpts& o) {
  std::array<bool, 256> gap{};
  for (char c : o.gap_letters) gap[static_cast<unsigned char>(c)] = true;
  const int offset = quality_encoding_offset(o.fq_encoding).value_or(33);
  const std::array<double, 256>& err = error_probabilities(offset);
  FastxReader reader(in);
  Alphabet alphabet = reader_alphabet(std::nullopt);
  std::string format;
  bool first = true, nucleotide = false;
  LengthStats ls;
  std::uint64_t q20 = 0, q30 = 0, gaps = 0, gc = 0, ns = 0;
  double err_sum = 0;
  FastxRecord r;
  while (reader.next(r)) {
    if (first) {
      // The first record alone settles the alphabet, the format and which letters are counted
      // below. If its quality is empty, the file is reported as FASTA.
      alphabet = reader_alphabet(std::string_view(r.seq));
      format = reader.fastq() && r.qual && !r.qual->empty() ? "FASTQ" : "FASTA";
      nucleotide = alphabet == Alphabet::DNA || alphabet == Alphabet::DNAredundant || alphabet == Alphabet::RNA ||
                   alphabet == Alphabet::RNAredundant;
      first = false;
    }
    ls.add(r.seq.size());
    // Lengths are needed in every row. The scans of qualities and letters run only with --all;
    // without it their counts stay 0 and the rows leave them out.
    if (!o.all) continue;
    if (reader.fastq() && r.qual)
      for (char c : *r.qual) {
        const auto b = static_cast<unsigned char>(c);
        const std::int64_t q = static_cast<std::int64_t>(b) - offset;
        q20 += q >= 20;
        q30 += q >= 30;
        // The table is already made for this offset, so it is indexed by the raw byte and not by
        // q.
        err_sum += err[b];
      }
    for (char c : r.seq) {
      const auto b = static_cast<unsigned char>(c);
      gaps += gap[b];
      if (nucleotide) {
        gc += c == 'G' || c == 'C' || c == 'g' || c == 'c';
        ns += c == 'N' || c == 'n';
      } else {
        ns += c == 'X' || c == 'x';
      }
    }
  }
  StatsInfo info;
  info.format = format;
  // The redundant alphabets are shown under the plain names. The format is empty only when no
  // record was read; with Unlimit the type then keeps its default.
  if (alphabet == Alphabet::DNAredundant)
    info.type = "DNA";
  else if (alphabet == Alphabet::RNAredundant)
    info.type = "RNA";
  else if (!(alphabet == Alphabet::Unlimit && format.empty()))
    info.type = std::string(alphabet_name(alphabet));
  const std::vector<double> xs = nx_values(o.n_stats);
  const std::uint64_t n = ls.num_seqs();
  if (n == 0) {
    // Returning here avoids dividing by zero records below, and the zeros keep one cell per Nx
    // column.
    info.nx.assign(xs.size(), 0.0);
    return info;
  }
  // Divisor of the percentages below. If all sequences are empty it is 0 and GC(%) becomes NaN,
  // which the row formatters print as text.
  const double s = static_cast<double>(ls.total_len());
  info.num_seqs = n;
  info.sum_len = ls.total_len();
  info.min_len = ls.min_len();
  info.max_len = ls.max_len();
  info.avg_len = round_to(s / static_cast<double>(n), 10, 0.05);
  info.q20 = round_to(static_cast<double>(q20) / s * 100, 100, 0.005);
  info.q30 = round_to(static_cast<double>(q30) / s * 100, 100, 0.005);
  info.gc = round_to(static_cast<double>(gc) / s * 100, 100, 0.005);
  info.sum_gap = gaps;
  info.sum_n = ns;
  for (double x : xs) info.nx.push_back(static_cast<double>(ls.nx(x)));
  if (o.all) {
    info.n50 = ls.n50();
    info.n50_num = ls.l50();
    info.q1 = ls.q1();
    info.q2 = ls.q2();
    info.q3 = ls.q3();
    // The mean is taken over error probabilities, not scores: qualities 10 and 30 give (0.1 +
    // 0.001) / 2 = 0.0505 and so 12.97, not 20. FASTA has an error sum of 0, for which the
    // logarithm would be infinite.
    info.avg_qual = err_sum == 0 ? 0 : round_to(-10 * std::log10(err_sum / s), 100, 0.005);
  }
  return info;
}

}  // namespace

void finish_run(OutputWriter& out, const StatsOpts& o, StatsState& st) {
  if (!o.tabular) {
    out.write(render_table(stats_columns(o.all, nx_raw_labels(o.n_stats)), st.rows));
    st.rows.clear();
  }
  if (!config::get().quiet && st.total >= 2) emit_progress(st.total);
  st.processed = 0;
  st.total = 0;
  st.header_written = false;
}

void run_stats(LineReader& in, OutputWriter& out, const StatsOpts& o, const std::string& file, StatsState& st) {
  if (auto m = validate_stats_opts(o)) throw base::Error(*m);
  const std::string label = file == "-" && o.stdin_label != "-" ? o.stdin_label : file;
  if (st.total == 0) st.total = std::max<std::uint64_t>(o.n_files, 1);
  // Counted before reading, so that a skipped file still brings the run to its end and the table
  // gets printed.
  ++st.processed;
  if (o.tabular && !st.header_written) {
    std::string h;
    for (const auto& c : stats_columns(o.all, nx_raw_labels(o.n_stats))) h += (h.empty() ? "" : "\t") + c.name;
    out.write(h + "\n");
    out.flush();
    st.header_written = true;
  }
  StatsInfo info;
  try {
    info = collect(in, o);
  } catch (const base::Error& e) {
    if (!o.skip_err) throw;
    config::warn(named(label, e.top()));
    if (st.processed >= st.total) finish_run(out, o, st);
    return;
  }
  if (o.tabular) {
    out.write(tabular_row(label, info, o.all));
    out.flush();
  } else {
    st.rows.push_back(vertical_row(label, info, o.all));
  }
  if (st.processed >= st.total) finish_run(out, o, st);
}

namespace {

class StatsCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate value word that begins with a hyphen is another option (-o -x lacks its file).
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('a', "all", &o_.all),
        flag_opt('T', "tabular", &o_.tabular),
        flag_opt('b', "basename", &basename_),
        value_opt('G', "gap-letters", "GAP_LETTERS", &o_.gap_letters),
        value_opt('E', "fq-encoding", "FQ_ENCODING", &o_.fq_encoding),
        flag_opt('e', "skip-err", &o_.skip_err),
        value_opt('i', "stdin-label", "STDIN_LABEL", &o_.stdin_label),
        value_opt('N', "N", "N_STATS", &o_.n_stats),
        flag_opt('S', "skip-file-check", &skip_check_),
    });
  }
  void run() override {
    if (auto m = validate_stats_opts(o_)) throw base::Error(*m);
    const auto paths = resolve_inputs(inputs, !(skip_check_ || config::get().skip_file_check));
    o_.n_files = std::max<std::size_t>(paths.size(), 1);
    auto out = open_writer(out_file_);
    StatsState st;
    // Held until after the loop, so that standard output can still be finished before it is
    // thrown.
    std::optional<base::Error> failure;
    for (const auto& p : paths) {
      std::string name = p;
      if (basename_) name = last_path_component(p);
      // The label is text: bytes of the path that are no valid text are shown as U+FFFD.
      name = base::utf8::decode_lossy(name);
      try {
        // Only line feeds may come before the first record (a carriage return there is refused).
        auto in = open_one(p, base::InputReads::once, {.crlf_pairs = false});
        // The skip-err option works inside run_stats, around collect, so an error thrown by
        // open_one ends the run even with it.
        run_stats(*in, *out, o_, name, st);
      } catch (const base::Error& e) {
        failure = base::Error(named(name, e.top(), p));
        break;
      }
    }
    // The run fails: statistics of some of the files must not pass for statistics of all of them.
    // A file named by -o is then not replaced (its temporary goes with the writer), so that it
    // keeps what an earlier run wrote; on the standard output the lines written before stay.
    const bool to_file = out_file_ && !out_file_->empty() && *out_file_ != "-";
    if (!failure || !to_file) out->finish();
    if (failure) throw std::move(*failure);
  }

 private:
  StatsOpts o_;
  std::optional<std::string> out_file_;
  bool basename_ = false, skip_check_ = false;
};

}  // namespace

std::unique_ptr<Command> make_stats_command() { return std::make_unique<StatsCommand>(); }

}  // namespace orvan::molbench
