/*
 * Turns the raw command-line options into one Config, holds it for the whole process and offers
 * the helpers that depend on it. Config::from_raw() resolves each option in turn, either throwing
 * on a bad value or replacing it with a usable one, and consults the environment only when no
 * thread count was given. install() puts the result into the single slot() object, which get(),
 * info() and id_of() read afterwards. Installation therefore has to come before the first use of
 * those helpers.
 */
#include "config.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <orvan/base/error.hpp>
#include <orvan/base/thread_pool.hpp>
#include <string_view>
#include <thread>

#include "pattern.hpp"

namespace orvan::molbench {

std::optional<SeqType> parse_seq_type(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text == "auto") return SeqType::automatic;
  if (text == "dna") return SeqType::dna;
  if (text == "rna") return SeqType::rna;
  if (text == "protein") return SeqType::protein;
  if (text == "unlimit") return SeqType::unlimit;
  return std::nullopt;
}

std::optional<std::int64_t> threads_from_env(const char* text) {
  if (!text) return std::nullopt;
  std::string_view s(text);
  std::size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  // The digits are checked first because strtoll alone would accept leading blanks and stop
  // quietly at trailing text, as in "4x".
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
  // strtoll sets errno only on failure, so an old ERANGE would otherwise look like an overflow
  // here.
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return v;
}

Config Config::from_raw(const RawFlags& raw, bool validate) {
  Config c;
  c.quiet = raw.quiet;
  if (raw.threads) {
    const std::int64_t n = *raw.threads;
    if (validate && n <= 0) throw base::Error("value of flag --threads should be greater than 0");
    if (validate && n > 999)
      throw base::Error("are your seriously? " + std::to_string(n) + " threads? It will exhaust your RAM");
    c.threads = base::usable_threads(n < 1 ? 1 : n, 1);
  } else {
    // The program's own variable, else the engine's pool count, else up to four of the cores
    // this process may use.
    const std::int64_t p = base::allowed_cores();
    std::int64_t requested = 0;
    // An explicit 0 asks for the allowed cores: with 16 of them, "0" requests 16. An unset or
    // unusable variable leaves the request at 0.
    if (const auto v = threads_from_env(std::getenv("MOLBENCH_THREADS"))) requested = *v == 0 ? p : *v;
    c.threads = base::usable_threads(requested, static_cast<int>(std::min<std::int64_t>(p, 4)));
  }
  if (auto t = parse_seq_type(raw.seq_type)) {
    c.seq_type = *t;
  } else if (validate) {
    throw base::Error("invalid sequence type: " + raw.seq_type + ", available value: dna|rna|protein|unlimit|auto");
  }
  if (validate && raw.line_width < 0) throw base::Error("value of flag --line-width should be greater than 0");
  // A negative width must not reach the cast, where -1 would wrap to a huge unsigned number.
  c.line_width = raw.line_width < 0 ? 0 : static_cast<std::uint64_t>(raw.line_width);
  if (raw.id_ncbi) {
    // Takes precedence over id_regexp. The closing bar must be followed by a space, so
    // "gi|12|ref|NC_1| x" yields "NC_1".
    c.id_pattern = "\\|([^\\|]+)\\| ";
  } else if (!raw.id_regexp.empty() && raw.id_regexp != "^(\\S+)\\s?") {
    // Only looks for something between parentheses; "()" does not pass.
    static const Pattern capture("\\(.+\\)");
    if (validate && !capture.search(raw.id_regexp))
      throw base::Error(
          "fastx: regular expression must contain \"(\" and \")\" to capture matched ID. default: ^(\\S+)\\s?");
    try {
      // Built just to learn whether the expression compiles. If it does not and validation is off,
      // id_pattern stays empty and the default rule applies.
      const Pattern check(raw.id_regexp);
      c.id_pattern = raw.id_regexp;
    } catch (const base::Error&) {
      if (validate) throw base::Error("fastx: fail to compile regexp: " + raw.id_regexp);
    }
  }
  // The identifier rule is checked before the guess length: with both wrong, the rule is named.
  const std::int64_t g = raw.alphabet_guess_seq_length;
  if (validate && g < 0) throw base::Error("value of flag --alphabet-guess-seq-length should be greater than 0");
  if (validate && g >= 1 && g <= 999)
    throw base::Error("value of flag --alphabet-guess-seq-length too small, should >= 1000");
  c.alphabet_guess_seq_length = g < 0 ? 0 : static_cast<std::uint64_t>(g);
  if (!raw.out_file.empty() && raw.out_file != "-") c.out_file = raw.out_file;
  if (!raw.infile_list.empty()) c.infile_list = raw.infile_list;
  c.skip_file_check = raw.skip_file_check;
  c.compress_level = raw.compress_level;
  return c;
}

namespace config {
namespace {
Config& slot() {
  static Config instance;
  return instance;
}
}  // namespace

// References from get() point to this same object, so a later install changes what their holders
// see.
void install(Config c) { slot() = std::move(c); }
const Config& get() { return slot(); }

void info(const std::string& message) {
  if (get().quiet) return;
  std::fprintf(stderr, "[INFO]\x1b[0m %s\n", message.c_str());
}

std::string id_of(const std::string& header) {
  const std::string& pattern = get().id_pattern;
  if (pattern.empty()) {
    // With no blank, find_first_of returns npos and substr yields the whole header.
    const std::size_t end = header.find_first_of(" \t");
    return header.substr(0, end);
  }
  // Compiled once, on the first call that gets here, and kept for the process; a pattern installed
  // later has no effect. A header that does not match is returned whole.
  static const Pattern re(pattern);
  return re.first_group(header).value_or(header);
}

void warn(const std::string& message) { std::fprintf(stderr, "\x1b[33m[WARN]\x1b[0m %s\n", message.c_str()); }
}  // namespace config

}  // namespace orvan::molbench
