#include "fx2tab_cmd.hpp"

#include <array>
#include <cmath>
#include <orvan/base/digest.hpp>
#include <orvan/base/error.hpp>
#include <orvan/base/numfmt.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "../quality_table.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {
char other_case(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

double average_quality(const std::optional<std::string>& qual, std::int64_t base) {
  if (!qual || qual->empty()) return 0;
  const std::array<double, 256>& err = raw_error_probabilities(base);
  double sum = 0;
  for (char c : *qual) sum += err[static_cast<unsigned char>(c)];
  return -10 * std::log10(sum / static_cast<double>(qual->size()));
}
}  // namespace

double base_content(std::string_view seq, char letter) {
  if (seq.empty()) return 0.0;
  const char other = other_case(letter);
  std::uint64_t n = 0;
  for (char c : seq) n += c == letter || c == other;
  return static_cast<double>(n) / static_cast<double>(seq.size());
}

std::uint64_t base_count_list(std::string_view seq, std::string_view letters, bool case_sensitive) {
  if (seq.empty() || letters.empty()) return 0;
  std::array<std::uint64_t, 256> counts{};
  for (char c : seq) ++counts[static_cast<unsigned char>(c)];
  std::uint64_t total = 0;
  for (char l : letters) {
    total += counts[static_cast<unsigned char>(l)];
    const char o = other_case(l);
    if (!case_sensitive && o != l) total += counts[static_cast<unsigned char>(o)];
  }
  return total;
}

std::string alphabet_str(std::string_view seq) {
  std::array<bool, 128> seen{};
  for (char c : seq) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 128) break;
    seen[b] = true;
  }
  std::string out;
  for (int i = 0; i < 128; ++i)
    if (seen[i]) out.push_back(static_cast<char>(i));
  return out;
}

std::string format_two_decimals(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  return base::format_fixed(x, 2);
}

std::string fx2tab_header(const Fx2tabOpts& o) {
  std::string h = o.only_id ? "#id" : "#name";
  if (!o.name) {
    h += "\tseq";
    if (!o.no_qual) h += "\tqual";
  }
  if (o.length) h += "\tlength";
  if (o.gc) h += "\tGC";
  if (o.gc_skew) h += "\tGC-Skew";
  for (const auto& e : o.base_count) h += "\t" + e;
  for (const auto& e : o.base_content) h += "\t" + e;
  if (o.alphabet) h += "\talphabet";
  if (o.avg_qual) h += "\tavg.qual";
  if (o.seq_hash) h += "\tseq.hash";
  return h + "\n";
}

void run_fx2tab(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const Fx2tabOpts& o) {
  if (o.qual_ascii_base <= 0) throw base::Error("value of flag --qual-ascii-base should be greater than 0");
  if (o.header_line) out.write(fx2tab_header(o));
  std::string lowered;
  for (auto& in : inputs) {
    check_fastx_start(*in, {.crlf_pairs = false});
    FastxReader reader(*in);
    FastxRecord rec;
    while (reader.next(rec)) {
      out.write(o.only_id ? config::id_of(rec.name) : rec.name);
      if (!o.name) {
        out.put('\t');
        out.write(rec.seq);
        if (!o.no_qual) {
          out.put('\t');
          if (rec.qual) out.write(*rec.qual);
        }
      }
      if (o.length) out.write("\t" + std::to_string(rec.seq.size()));
      if (o.gc || o.gc_skew) {
        const double g = base_content(rec.seq, 'G'), c = base_content(rec.seq, 'C');
        if (o.gc) out.write("\t" + format_two_decimals((g + c) * 100));
        if (o.gc_skew) out.write("\t" + format_two_decimals((g - c) / (g + c) * 100));
      }
      for (const auto& e : o.base_count)
        out.write("\t" + std::to_string(base_count_list(rec.seq, e, o.case_sensitive)));
      for (const auto& e : o.base_content) {
        const double v = rec.seq.empty() ? 0.0
                                         : static_cast<double>(base_count_list(rec.seq, e, o.case_sensitive)) /
                                               static_cast<double>(rec.seq.size()) * 100;
        out.write("\t" + format_two_decimals(v));
      }
      if (o.alphabet) out.write("\t" + alphabet_str(rec.seq));
      if (o.avg_qual) out.write("\t" + format_two_decimals(average_quality(rec.qual, o.qual_ascii_base)));
      if (o.seq_hash) {
        if (o.case_sensitive) {
          out.write("\t" + base::md5_hex(rec.seq));
        } else {
          lowered = rec.seq;
          for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
          out.write("\t" + base::md5_hex(lowered));
        }
      }
      out.put('\n');
    }
  }
}

namespace {

class Fx2tabCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // No value is taken from a separate word that begins with a hyphen: such a value is given attached.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('l', "length", &o_.length),
        flag_opt('g', "gc", &o_.gc),
        flag_opt('G', "gc-skew", &o_.gc_skew),
        value_opt('B', "base-content", "BASE_CONTENT", &content_),
        value_opt('C', "base-count", "BASE_COUNT", &count_),
        flag_opt('I', "case-sensitive", &o_.case_sensitive),
        flag_opt('i', "only-id", &o_.only_id),
        flag_opt('n', "name", &o_.name),
        flag_opt('H', "header-line", &o_.header_line),
        flag_opt('a', "alphabet", &o_.alphabet),
        flag_opt('q', "avg-qual", &o_.avg_qual),
        value_opt('b', "qual-ascii-base", "QUAL_ASCII_BASE", &o_.qual_ascii_base),
        flag_opt('s', "seq-hash", &o_.seq_hash),
        flag_opt('Q', "no-qual", &o_.no_qual),
    });
  }
  void run() override {
    o_.base_content = split_commas(content_);
    o_.base_count = split_commas(count_);
    std::vector<std::unique_ptr<LineReader>> ins;
    for (const auto& p : resolve_inputs(inputs)) ins.push_back(open_reader(p));
    auto out = open_writer(out_file_);
    run_fx2tab(ins, *out, o_);
    out->finish();
  }

 private:
  Fx2tabOpts o_;
  std::optional<std::string> out_file_;
  std::vector<std::string> content_, count_;
};

}  // namespace

std::unique_ptr<Command> make_fx2tab_command() { return std::make_unique<Fx2tabCommand>(); }

}  // namespace orvan::molbench
