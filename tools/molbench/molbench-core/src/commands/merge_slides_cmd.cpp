/*
 * Joins runs of overlapping windows of one reference into regions, in a single pass over the
 * lines. Each line gives a name, a start and a stop through the expression's first three groups;
 * merge_windows keeps one open region and the last window, and writes the region when a window
 * does not continue it or the input ends. Only successive windows are compared, so those of one
 * region must follow each other in the input. The command checks its numbers, expression and file
 * names before it opens the output.
 */
#include "merge_slides_cmd.hpp"

#include <limits>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "factories.hpp"
#include "tab2fx_cmd.hpp"

namespace orvan::molbench {

std::int64_t lenient_atoi(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A sign alone, like an empty text, leaves no digits and gives 0. So does one stray character:
  // 12a is 0, not 12.
  if (i == text.size()) return 0;
  unsigned __int128 v = 0;
  constexpr unsigned __int128 limit = static_cast<unsigned __int128>(1) << 127;  // beyond: 0
  bool beyond = false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    if (!beyond) {
      v = v * 10 + static_cast<unsigned>(text[i] - '0');
      if (v > limit) beyond = true;
    }
  }
  // The bounds are those of a signed 128-bit number: 2^127 gives 0, while -2^127 is still clamped
  // below.
  if (beyond || (!negative && v == limit)) return 0;
  constexpr unsigned __int128 i64 = static_cast<unsigned __int128>(1) << 63;
  // -2^63 itself takes the clamp as well, since negating its 64-bit cast would overflow.
  if (negative) return v >= i64 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
  return v >= i64 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(v);
}

std::string clean_path(const std::string& path) {
  if (path.empty()) return ".";
  // Works on the text alone and asks nothing of the disk: a/./b/../c becomes a/c, and a/.. becomes
  // a single dot.
  const bool absolute = path[0] == '/';
  std::vector<std::string> kept;
  for (const auto& piece : split_on(path, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A parent step removes the last kept name. With none to remove it stays in a relative path,
      // so ../../x survives, but is dropped at the root, so /../x becomes /x.
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(piece);
      continue;
    }
    kept.push_back(piece);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
  return out.empty() ? "." : out;
}

void merge_windows(LineReader& in, OutputWriter& out, const Pattern& re, const std::vector<std::string>& comments,
                   std::int64_t max_gap, std::int64_t min_overlap, std::int64_t line_limit) {
  std::string line, name;
  // begin below 1 means that no region is open. prev_start and prev_end describe the last window,
  // which the next one is compared with, not the whole region.
  std::int64_t begin = 0, end = 0, prev_start = 0, prev_end = 0;
  std::vector<std::string> groups;
  auto emit = [&] {
    out.write(name);
    out.put('\t');
    // Regions are 1-based and inclusive until here; 1 to 150 is written as 0 and 150.
    out.write(std::to_string(begin - 1));
    out.put('\t');
    out.write(std::to_string(end));
    out.put('\n');
  };
  auto group = [&](std::size_t k) { return k < groups.size() ? groups[k] : std::string(); };
  for (;;) {
    if (in.read_line(line) == LineReader::Line::end) {
      if (begin >= 1) emit();
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested after the carriage return is gone and before comments are skipped, so an overlong
    // comment line also stops the run.
    if (static_cast<std::int64_t>(line.size()) > line_limit) throw base::Error("bufio.Scanner: token too long");
    // The line is text: a byte sequence that is not UTF-8 reads as the replacement character,
    // in the names written too.
    if (!base::utf8::is_valid(line)) line = base::utf8::decode_lossy(line);
    if (line.empty()) continue;
    bool comment = false;
    // An empty prefix would match every line, so it is passed over.
    for (const auto& p : comments) comment = comment || (!p.empty() && line.rfind(p, 0) == 0);
    if (comment) continue;
    if (!re.search_groups(line, groups)) throw base::Error("no reference and location found in the input  line");
    std::string ref = group(1);
    const std::int64_t start = lenient_atoi(group(2)), stop = lenient_atoi(group(3));
    if (begin < 1) {
      name = std::move(ref);
      begin = start;
      end = stop;
    } else if (ref == name && start + min_overlap - 1 <= prev_end && (max_gap == 0 || start - prev_start <= max_gap)) {
      // Reached when the overlap with the last window is at least min_overlap and max_gap allows
      // it. After 1 to 100 with min_overlap 50, a start of 51 gives 51 + 49 <= 100 and merges,
      // while 52 opens a new region.
      end = stop;
    } else {
      // Written before name and begin change, because emit reads them by reference.
      emit();
      name = std::move(ref);
      begin = start;
      end = stop;
    }
    prev_start = start;
    prev_end = stop;
  }
}

namespace {

class MergeSlidesCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // Only the two numbers take a separate negative number as their value; any other word that
    // begins with a hyphen is an option, so -o -x leaves -o without its value.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('r', "regexp", "REGEXP", &o_.regexp,
                  "regular expression for extract the reference name and window position"),
        value_opt('p', "comment-line-prefix", "COMMENT_PREFIXES", &o_.comment_prefixes, "comment line prefix"),
        value_opt('b', "buffer-size", "BUFFER_SIZE", &o_.buffer_size,
                  "size of buffer, supported unit: K, M, G. You need increase the value when \"bufio.Scanner: token "
                  "too long\" error reported"),
        count_opt('g', "max-gap", "MAX_GAP", &o_.max_gap,
                  "maximum distance of starting positions of two adjacent regions, 0 for no limitation, 1 for no "
                  "merging"),
        count_opt('l', "min-overlap", "MIN_OVERLAP", &o_.min_overlap,
                  "minimum overlap of two adjacent regions, recommend $sliding_step_size - 1"),
    }, {"max-gap", "min-overlap"});
  }
  std::pair<std::string, std::string> positional_help() const override {
    return {"INPUTS", "Fichiers positionnels ; vide = stdin (`-`)"};
  }
  void run() override {
    if (o_.buffer_size.empty()) throw base::Error("value of buffer size. supported unit: K, M, G");
    const auto size = parse_byte_size(o_.buffer_size);
    if (!size) throw base::Error("invalid value of buffer size. supported unit: K, M, G");
    const std::int64_t limit = *size;
    if (o_.max_gap < 0) throw base::Error("value of flag --max-gap should be greater than 0");
    if (o_.min_overlap < 1) throw base::Error("value of flag --min-overlap should be greater than 0");
    if (o_.min_overlap == 1 && !config::get().quiet)
      config::warn("you may set -l/--min-overlap as $sliding_step_size - 1");
    std::unique_ptr<Pattern> re;
    try {
      re = std::make_unique<Pattern>(o_.regexp);
    } catch (const base::Error& e) {
      throw base::Error("error parsing regexp: " + e.top());
    }
    const auto files = resolve_inputs(inputs);
    if (files.size() == 1 && files[0] == "-")
      config::info("no files given, reading from stdin");
    else
      config::info("  " + std::to_string(files.size()) + " input file(s) given");
    // Both names are cleaned before the comparison, so ./a.txt and a.txt count as one file.
    const std::string out_name = out_file_ ? clean_path(*out_file_) : "-";
    for (const auto& f : files)
      if (f != "-" && clean_path(f) == out_name)
        throw base::Error("out file should not be one of the input file: " + f);
    const auto comments = split_on(o_.comment_prefixes, ',');
    auto out = open_writer(out_file_);
    for (const auto& f : files) {
      auto in = open_reader(f);
      // Each call starts with no open region, so a region never continues from one file into the
      // next.
      merge_windows(*in, *out, *re, comments, o_.max_gap, o_.min_overlap, limit);
    }
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  MergeSlidesOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_merge_slides_command() { return std::make_unique<MergeSlidesCommand>(); }

}  // namespace orvan::molbench
