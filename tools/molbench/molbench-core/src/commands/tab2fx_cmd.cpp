/*
 * Turns tab-separated rows into FASTA or FASTQ records. The run_tab2fx function converts the
 * buffer size to a line limit, rejects inputs without content and hands each opened reader to
 * process_stream, which checks, splits and writes one row at a time. The choice between the two
 * formats is made per row but also depends on earlier rows of the same input. Tab2fxCommand fills
 * the options from the command line and the configuration before starting the run.
 */
#include "tab2fx_cmd.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "split_parts.hpp"

namespace orvan::molbench {

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const std::size_t a = s.find_first_not_of(ws);
  // Text of blanks only gives an empty string; past this point the search from the end must find a
  // character.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Decimal floating-point text, with the words inf, infinity and nan.
std::optional<double> parse_float(const std::string& t) {
  // The strtod function would skip leading blanks by itself, so they are refused here.
  if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return std::nullopt;
  std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  const std::string word = [&] {
    std::string w = t.substr(i);
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return w;
  }();
  const bool named = word == "inf" || word == "infinity" || word == "nan";
  if (!named) {
    // Hexadecimal forms are not numbers here, nor a NaN with a payload ("nan(1)").
    if (word.find_first_of("xp(") != std::string::npos) return std::nullopt;
  }
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // Anything left after the number makes the whole text invalid, so "12q" is refused rather than
  // read as 12.
  if (*end != '\0') return std::nullopt;
  return v;
}

}  // namespace

// For "2 m" the unit gives 1048576 and the rest, trimmed to "2", yields 2097152. Blank text and a
// unit with no number both give 0; negative sizes are raised to 0 and fractions of a byte are cut
// off.
std::optional<std::int64_t> parse_byte_size(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return 0;
  // Zero stands for "no unit letter", in which case the whole text is the number.
  double factor = 0;
  switch (t.back()) {
    case 'B':
    case 'b':
      factor = 1;
      break;
    case 'K':
    case 'k':
      factor = 1024;
      break;
    case 'M':
    case 'm':
      factor = 1048576;
      break;
    case 'G':
    case 'g':
      factor = 1073741824;
      break;
    case 'T':
    case 't':
      factor = 1099511627776.0;
      break;
    default:
      break;
  }
  double size = 0;
  if (factor != 0) {
    if (t.size() == 1) return 0;
    const auto v = parse_float(trim(t.substr(0, t.size() - 1)));
    if (!v) return std::nullopt;
    size = factor * std::max(*v, 0.0);
  } else {
    const auto v = parse_float(t);
    if (!v) return std::nullopt;
    size = std::max(*v, 0.0);
  }
  // NaN passes through std::max unchanged, since its comparison with 0.0 is false, and converting
  // it to an integer would be undefined.
  if (std::isnan(size)) return 0;
  // As a double this bound is 2^63, the first value that no longer fits, so larger sizes and
  // infinity are clamped before the cast.
  if (size >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(size);
}

void process_stream(LineReader& in, OutputWriter& out, const Tab2fxOpts& o, std::int64_t max_line) {
  // Once a row with a quality has been seen, later three-column rows with an empty quality are
  // written as FASTQ too. Two-column rows stay FASTA.
  bool fastq = false;
  std::string line;
  std::vector<std::string_view> fields;
  while (in.getline(line)) {
    // Runs before the comment test, so an invalid byte in a comment line also ends the run.
    if (!base::utf8::is_valid(line)) throw base::Error("stream did not contain valid UTF-8");
    // One is added to the length: with max_line = 8 a line of 7 bytes passes and one of 8 throws.
    // The size is taken before trailing carriage returns are removed, and a limit of 0 refuses
    // even an empty line.
    if (static_cast<std::int64_t>(line.size()) + 1 > max_line) throw base::Error("bufio.Scanner: token too long");
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    bool comment = false;
    for (const auto& p : o.comment_line_prefix) comment = comment || line.starts_with(p);
    if (comment) continue;
    fields.clear();
    // The fields are views into line, valid only until the next getline changes it.
    std::string_view rest(line);
    for (;;) {
      const std::size_t t = rest.find('\t');
      // A trailing tab yields an empty last field, so "a", tab, "ACGT", tab counts as three
      // columns.
      fields.push_back(rest.substr(0, t));
      if (t == std::string_view::npos) break;
      rest.remove_prefix(t + 1);
    }
    if (fields.size() < 2) throw base::Error("at least two columns needed: " + line);
    if (fields.size() == 3 && (!fields[2].empty() || fastq)) {
      out.put('@');
      out.write(fields[0]);
      out.put('\n');
      out.write(fields[1]);
      out.write("\n+\n");
      out.write(fields[2]);
      out.put('\n');
      fastq = true;
      continue;
    }
    // Rows of four or more columns also come here, and only their first two are used.
    write_fasta_record(out, fields[0], fields[1], o.line_width);
  }
}

void run_tab2fx(const std::vector<std::string>& paths, OutputWriter& out, const Tab2fxOpts& o) {
  if (o.buffer_size.empty()) throw base::Error("value of buffer size. supported unit: K, M, G");
  const auto max_line = parse_byte_size(o.buffer_size);
  if (!max_line) throw base::Error("invalid value of buffer size. supported unit: K, M, G");
  for (const auto& p : paths) {
    // Only a regular file tells its size; standard input, a FIFO (and a device, which the opener
    // refuses by name) are empty when no byte comes.
    bool sized = false;
    if (p != "-") {
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0) throw base::Error(split::path_error("stat", p, errno));
      if (S_ISREG(st.st_mode) && st.st_size == 0) throw base::Error("vemlo: no content");
      sized = S_ISREG(st.st_mode);
    }
    auto in = open_reader(p);
    // Peeking is needed only where stat gave no usable size; a regular file was already checked
    // above.
    if (!sized && !in->peek()) throw base::Error("vemlo: no content");
    process_stream(*in, out, o, *max_line);
  }
}

namespace {

class Tab2fxCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // No value is taken from a separate word that begins with a hyphen: such a value is given attached.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('p', "comment-line-prefix", "COMMENT_LINE_PREFIX", &prefixes_),
        value_opt('b', "buffer-size", "BUFFER_SIZE", &o_.buffer_size),
    });
  }
  void run() override {
    // Prefixes given by the user replace the default ones instead of adding to them.
    if (!prefixes_.empty()) o_.comment_line_prefix = split_commas(prefixes_);
    o_.line_width = config::get().line_width;
    const auto paths = resolve_inputs(inputs);
    auto out = open_writer(out_file_);
    run_tab2fx(paths, *out, o_);
    out->finish();
  }

 private:
  Tab2fxOpts o_;
  std::optional<std::string> out_file_;
  std::vector<std::string> prefixes_;
};

}  // namespace

std::unique_ptr<Command> make_tab2fx_command() { return std::make_unique<Tab2fxCommand>(); }

}  // namespace orvan::molbench
