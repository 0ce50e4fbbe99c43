// The watch command: one measure of every record (length, mean quality, GC, GC skew) in a running
// histogram reported on standard error, with the records optionally passed through.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <orvan/base/error.hpp>
#include <thread>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "../quality_table.hpp"
#include "factories.hpp"
#include "watch_hist.hpp"

namespace orvan::molbench {

namespace {

// One measure: the exact, case-sensitive word accepted in the field list, and the title given to
// its histogram.
struct Field {
  const char* name;
  const char* title;
};
constexpr Field kFields[] = {
    {"ReadLen", "Read length"}, {"MeanQual", "Mean base quality"}, {"GC", "GC content"}, {"GCSkew", "GC skew"}};

// Numbers below 1 act as switches: bins then selects the "termfit" histogram, print_freq leaves a
// single report at the end, and delay means no pause. A positive delay is in seconds.
struct WatchOpts {
  std::string fields = "ReadLen";
  std::optional<std::string> img;
  std::int64_t bins = -1, print_freq = -1, delay = 1, qual_ascii_base = 33;
  bool quiet_mode = false, reset = false, dump = false, list_fields = false, pass = false, log = false,
       validate_seq = false;
};

// Only the first listed field is measured: "GC,ReadLen" gives "GC". Without a comma, find returns
// npos and substr keeps the whole text.
std::string first_field(const std::string& fields) { return fields.substr(0, fields.find(',')); }

const char* title_of(const std::string& name) {
  for (const auto& f : kFields)
    if (name == f.name) return f.title;
  return kFields[0].title;
}

// Checks every item of the list, although only the first is measured. Empty items count too: "GC,"
// splits into "GC" and "", and the empty one matches no field and is reported as invalid.
void watch_precheck(const std::string& fields, bool list_fields) {
  if (list_fields) {
    for (const auto& f : kFields) {
      std::string n = f.name;
      n.resize(std::max<std::size_t>(n.size(), 10), ' ');
      std::cout << n << "\t" << f.title << "\n";
    }
    std::cout.flush();
    end_command(0);
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = fields.find(',', start);
    const std::string item = fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const auto& f : kFields) known = known || item == f.name;
    if (!known) {
      std::fprintf(stderr, "Invalid field: %s\n", item.c_str());
      end_command(1);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Lengths and GC divisions use the whole sequence, so N and gaps lower the GC percentage. Empty
// sequences and absent qualities give 0 instead of a division by zero.
double field_value(const std::string& field, const FastxRecord& r, std::int64_t base) {
  const auto n = static_cast<double>(r.seq.size());
  if (field == "MeanQual") {
    if (!r.qual || r.qual->empty()) return 0;
    const std::array<double, 256>& err = error_probabilities(base);
    double sum = 0;
    for (char c : *r.qual) sum += err[static_cast<unsigned char>(c)];
    // Error probabilities are averaged, not scores, so bad bases weigh more: 0.1 and 0.001 average
    // to 0.0505, about 12.97, where the mean of scores 10 and 30 would be 20.
    return -10 * std::log10(sum / static_cast<double>(r.qual->size()));
  }
  if (field == "GC" || field == "GCSkew") {
    double g = 0, c = 0;
    for (char ch : r.seq) {
      g += ch == 'G' || ch == 'g';
      c += ch == 'C' || ch == 'c';
    }
    if (field == "GC") return r.seq.empty() ? 0 : (g / n + c / n) * 100;
    // A sequence without G or C has no skew.
    if (g + c == 0) return 0;
    // The length cancels out: three G and one C give 50 whatever else the sequence holds. The
    // range is -100 (only C) to 100 (only G).
    return (g / n - c / n) / (g / n + c / n) * 100;
  }
  return n;
}

// Judges by the first 10000 letters at most, in either case. The order of the tests decides: a
// sequence with neither T nor U fits both nucleotide sets and counts as DNA, and an empty one
// passes the first test as well.
std::string guess_alphabet(const std::string& seq) {
  const std::size_t n = std::min<std::size_t>(seq.size(), 10000);
  auto all = [&](auto ok) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(seq[i])));
      if (!ok(c)) return false;
    }
    return true;
  };
  const std::string_view dna = "ABCDGHKMNRSTVWY-", rna = "ABCDGHKMNRSUVWY-";
  if (all([&](char c) { return dna.find(c) != std::string_view::npos; })) return "DNAredundant";
  if (all([&](char c) { return rna.find(c) != std::string_view::npos; })) return "RNAredundant";
  if (all([](char c) { return (c >= 'A' && c <= 'Z') || c == '-' || c == '*'; })) return "Protein";
  return "Unlimit";
}

// Checks the whole sequence, beyond the stretch guess_alphabet looked at, and throws on the first
// letter outside the alphabet.
void validate_with_alphabet(const std::string& seq, const std::string& alphabet) {
  if (alphabet == "Unlimit") return;
  for (char ch : seq) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    bool ok;
    if (alphabet == "Protein")
      ok = (c >= 'A' && c <= 'Z') || ch == '-' || ch == '*';
    else if (alphabet == "RNAredundant")
      ok = std::string_view("ABCDGHKMNRSUVWY").find(c) != std::string_view::npos && c != '\0';
    else
      ok = std::string_view("ABCDGHKMNRSTVWY").find(c) != std::string_view::npos && c != '\0';
    if (!ok) {
      std::string letter;
      const auto b = static_cast<unsigned char>(ch);
      if (b < 128) {
        letter = std::string(1, ch);
      } else {
        // A byte from 128 up is taken as a code point and written as two UTF-8 bytes, so the
        // message stays valid text: 0xE9 becomes 0xC3 0xA9.
        letter.push_back(static_cast<char>(0xC0 | (b >> 6)));
        letter.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      }
      throw base::Error("seq: invalid " + alphabet + " letter: " + letter);
    }
  }
}

// Shared by all inputs of a run: the histogram and the count go on from file to file, and the
// alphabet guessed from the first record is applied to all later ones.
struct WatchState {
  Hist hist;
  std::uint64_t records_seen = 0;
  std::string alphabet;
};

Hist new_hist(const WatchOpts& o) {
  return Hist(title_of(first_field(o.fields)), o.bins >= 1 ? "fixed" : "termfit", o.bins);
}

// Dump wins over quiet mode, which silences only the drawn histogram. The pause follows even when
// nothing was printed, and it holds up reading and pass-through meanwhile.
void report(const WatchOpts& o, WatchState& st) {
  std::string text;
  if (o.dump)
    text = st.hist.dump();
  else if (!o.quiet_mode)
    text = st.hist.draw();
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  if (o.img && !o.img->empty()) throw base::Error("flag -O (--img) is not supported by molbench");
  if (o.delay > 0) std::this_thread::sleep_for(std::chrono::seconds(o.delay));
  // Only the histogram starts afresh; records_seen runs on, so the reporting interval keeps its
  // rhythm.
  if (o.reset) st.hist = new_hist(o);
}

void run_watch(LineReader& in, OutputWriter& out, const WatchOpts& o, WatchState& st) {
  const std::string field = first_field(o.fields);
  FastxReader reader(in);
  const std::uint64_t width = config::get().line_width;
  FastxRecord rec;
  while (reader.next(rec)) {
    if (o.validate_seq) {
      if (st.alphabet.empty()) st.alphabet = guess_alphabet(rec.seq);
      if (!rec.seq.empty()) validate_with_alphabet(rec.seq, st.alphabet);
    }
    double v = field_value(field, rec, o.qual_ascii_base);
    // Adding 1 keeps a zero value finite: 0 stays 0, and 999 becomes 3.
    if (o.log) v = std::log10(v + 1);
    ++st.records_seen;
    st.hist.update(v);
    // The frequency is tested for being positive before the cast and the modulo. With 4 and ten
    // records, reports come after records 4 and 8, and run() adds the last one for the remaining
    // two.
    if (o.print_freq > 0 && st.records_seen % static_cast<std::uint64_t>(o.print_freq) == 0) report(o, st);
    if (o.pass) {
      if (reader.fastq())
        write_fastq_record(out, rec);
      else
        write_fasta_record(out, rec, width);
    }
  }
}

class WatchCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate value word that begins with a hyphen is another option (-o -x lacks its file).
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('v', "validate-seq", &o_.validate_seq),
        flag_opt('x', "pass", &o_.pass),
        flag_opt('L', "log", &o_.log),
        value_opt('f', "fields", "FIELDS", &o_.fields),
        value_opt('b', "qual-ascii-base", "QUAL_ASCII_BASE", &o_.qual_ascii_base),
        value_opt('B', "bins", "BINS", &o_.bins),
        value_opt('p', "print-freq", "PRINT_FREQ", &o_.print_freq),
        flag_opt('Q', "quiet-mode", &o_.quiet_mode),
        flag_opt('R', "reset", &o_.reset),
        flag_opt('y', "dump", &o_.dump),
        flag_opt('H', "list-fields", &o_.list_fields),
        value_opt('W', "delay", "DELAY", &o_.delay),
        value_opt('O', "img", "IMG", &o_.img),
    });
  }
  void run() override {
    // Comes before the output is opened, so a wrong field name is reported before open_writer is
    // reached.
    watch_precheck(o_.fields, o_.list_fields);
    WatchState st{new_hist(o_), 0, {}};
    auto out = open_writer(out_file_);
    // Its reader passes over text lines before the first FASTA header (an input that begins with a
    // blank line is read as FASTA), so the opener lets them by; only line feeds are passed over
    // before the format is judged, so a carriage return there is such text, never a FASTQ start.
    for (auto& r : open_inputs(inputs, {.text_before_header = true, .crlf_pairs = false})) run_watch(*r, *out, o_, st);
    // Without periodic reports (frequency 0 or below) the end brings the one report.
    if (o_.print_freq <= 0 || st.records_seen % static_cast<std::uint64_t>(o_.print_freq) != 0) report(o_, st);
    out->finish();
  }

 private:
  WatchOpts o_;
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_watch_command() { return std::make_unique<WatchCommand>(); }

}  // namespace orvan::molbench
