// profsearch: the profile search program on its own command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvan/base/cli.hpp"
#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/profile/profsearch.hpp"

namespace {

namespace cli = orvan::base::cli;

// A decimal number, or the words inf and infinity: the conversion alone would also take blanks
// before it and hexadecimal forms.
bool decimal_real_text(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  std::string lower(t);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "inf" || lower == "infinity") return true;
  return !t.empty() && t.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
}

// The parser takes "-5", "nan" and "inf" as numbers; thresholds and search space sizes need more.
cli::Validator real_in(const char* allowed, bool (*ok)(double)) {
  return cli::Validator(
      [allowed, ok](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (!decimal_real_text(text) || end == text.c_str() || *end != '\0' || !ok(v)) {
          return "'" + text + "' is not " + allowed;
        }
        return {};
      },
      "");
}

// The parser's own conversion lets "-1" wrap to the largest unsigned value and reads 0x as
// hexadecimal: a count or a width here is decimal digits within 64 bits, a seed decimal digits
// with an optional sign within 32 bits, each handed on in plain digits.
template <typename T>
cli::Validator decimal_in(const char* allowed) {
  return cli::Validator(
      [allowed](std::string& text) -> std::string {
        const auto n = orvan::base::parse_decimal_integer<T>(text);
        if (!n) return "'" + text + "' is not " + allowed;
        text = std::to_string(*n);
        return {};
      },
      "");
}

const cli::Validator kEValue = real_in("a positive E-value", [](double v) { return v > 0 && !std::isnan(v); });
const cli::Validator kSearchSpace =
    real_in("a positive finite search space size", [](double v) { return v > 0 && std::isfinite(v); });
const cli::Validator kPValue = real_in("a P-value from 0 to 1", [](double v) { return v >= 0 && v <= 1; });

}  // namespace

int main(int argc, char** argv) {
  orvan::base::start_program(argc, argv);
  using orvan::profile::ProfsearchArgs;
  ProfsearchArgs a;
  cli::App app("profsearch: scores every profile of a library against each target sequence");
  std::string hmm_file, seq_file, output, tblout, domtblout;
  std::optional<double> e_value, inc_e, dom_e, incdom_e, z, dom_z, f1, f2, f3;
  std::optional<std::uint64_t> textw, threads;
  std::optional<std::int32_t> seed;
  // The package version its banner and its tables' closing block carry.
  app.set_version_flag("--version", "profsearch 3.4");
  app.add_option("hmmfile", hmm_file, "text profile library")->required();
  app.add_option("seqfile", seq_file, "FASTA target sequences")->required();
  app.add_option("-o", output, "report file (standard output by default)");
  app.add_option("--tblout", tblout, "per-sequence table");
  app.add_option("--domtblout", domtblout, "per-domain table");
  app.add_option("-E", e_value, "sequence reporting E-value")->check(kEValue);
  app.add_option("--incE", inc_e, "sequence inclusion E-value")->check(kEValue);
  app.add_option("--domE", dom_e, "domain reporting E-value")->check(kEValue);
  app.add_option("--incdomE", incdom_e, "domain inclusion E-value")->check(kEValue);
  app.add_option("-Z", z, "search space size for sequence E-values")->check(kSearchSpace);
  app.add_option("--domZ", dom_z, "search space size for domain E-values")->check(kSearchSpace);
  app.add_option("--F1", f1, "MSV filter P-value threshold")->check(kPValue);
  app.add_option("--F2", f2, "Viterbi filter P-value threshold")->check(kPValue);
  app.add_option("--F3", f3, "Forward filter P-value threshold")->check(kPValue);
  app.add_option("--textw", textw, "report line width (0: unlimited)")
      ->transform(decimal_in<std::uint64_t>("an unsigned line width"));
  app.add_option("--cpu", threads, "worker threads")->transform(decimal_in<std::uint64_t>("an unsigned thread count"));
  app.add_option("--seed", seed, "seed of the stochastic traceback")
      ->transform(decimal_in<std::int32_t>("a 32-bit seed"));
  app.add_flag("--notextw", a.no_textw, "no limit on the report line width");
  app.add_flag("--noali", a.no_ali, "leave the alignments out of the report");
  app.add_flag("--max", a.max, "every heuristic filter off");
  app.add_flag("--nobias", a.no_bias, "composition bias filter off");
  app.add_flag("--nonull2", a.no_null2, "null2 corrections off");
  try {
    app.parse_unknown_first(argc, argv);
  } catch (const cli::ParseError& e) {
    // A refused command line is a usage error (2), whatever the parser's own code for its kind.
    return app.exit(e) == 0 ? 0 : 2;
  }
  a.hmm_file = hmm_file;
  a.seq_file = seq_file;
  if (!output.empty()) a.output = output;
  if (!tblout.empty()) a.tblout = tblout;
  if (!domtblout.empty()) a.domtblout = domtblout;
  a.e_value = e_value;
  a.inc_e = inc_e;
  a.dom_e = dom_e;
  a.incdom_e = incdom_e;
  a.z = z;
  a.dom_z = dom_z;
  a.f1 = f1;
  a.f2 = f2;
  a.f3 = f3;
  a.textw = textw;
  // --cpu, else the engine's pool count; never more workers than the cores this process may use.
  if (!threads) {
    if (const int n = orvan::base::usable_threads(0, 1); n >= 2) threads = static_cast<std::uint64_t>(n);
  } else if (*threads > 0) {
    threads = static_cast<std::uint64_t>(
        orvan::base::usable_threads(static_cast<long long>(std::min<std::uint64_t>(*threads, 1u << 20)), 1));
  }
  a.threads = threads;
  a.seed = seed;
  try {
    orvan::profile::profsearch::run(std::move(a));
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
