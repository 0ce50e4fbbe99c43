/*
 * Parses point, deletion and insertion requests once, then streams each input's FASTA records and
 * edits the selected ones in place, writing selected and unselected records alike to one writer.
 * The edits run in a fixed order, points before the deletion or the insertion, and share
 * mutate_range, which turns 1-based or from-the-end positions into positions on the sequence at
 * hand. A malformed request throws before any input is opened, whereas a position that does not
 * fit one sequence only draws a warning and leaves that edit out.
 */
#include "mutate_cmd.hpp"

#include <cerrno>
#include <cstdlib>
#include <orvan/base/error.hpp>
#include <unordered_set>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "edit_regex.hpp"
#include "factories.hpp"
#include "list_values.hpp"
#include "replace_cmd.hpp"
#include "sort_cmd.hpp"

namespace orvan::molbench {

namespace {

// pos is 1-based, negative when counted from the end, and not zero once parsed.
struct PointMut {
  std::int64_t pos;
  char base;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-?\d+" at the start of `s`; its length, 0 when none.
std::size_t number_prefix(std::string_view s) {
  // digits marks where the digits must start, so a lone "-" gives 0 rather than 1.
  std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  const std::size_t digits = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i > digits ? i : 0;
}

// A decimal number that fits 64 bits; none otherwise.
std::optional<std::int64_t> to_i64(std::string_view s) {
  // strtoll reports overflow only through errno and does not reset it on success, so a stale
  // ERANGE would reject a good number.
  errno = 0;
  const std::string t(s);
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno == ERANGE || t.empty() || *end != '\0') return std::nullopt;
  return v;
}

// Length of the first UTF-8 character of `s` (at least 1).
std::size_t first_char(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  // The lead byte gives the width: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte counts
  // as one. The caller must pass a non-empty view, since s[0] is read unchecked.
  const std::size_t w = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(w, s.size());
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> mutate_range(std::int64_t len, std::int64_t a, std::int64_t b) {
  std::int64_t s = a;
  // With len 10, a = -3 gives s = 8, and a = -20 is clamped to 1.
  if (a < 0) s = -a <= len ? len + a + 1 : 1;
  const std::int64_t bb = std::min(b, len);
  // The end is clamped to len when positive. With len 10, b = -1 gives 10, while b = -20 gives -9
  // and fails the test below, so a single position of -20 is refused although its start was
  // clamped.
  const std::int64_t e = bb > 0 ? bb : bb < 0 ? len + bb + 1 : len;
  // An end one before the start is accepted as an empty range, and an empty sequence has no valid
  // range.
  if (len > 0 && s <= len && e >= s - 1) return std::make_pair(s, e);
  return std::nullopt;
}

void run_mutate_files(const std::vector<std::string>& inputs, OutputWriter& out, const MutateOpts& o) {
  // Points: "^(-?\d+):(.)$", position non-zero.
  std::vector<PointMut> points;
  for (const auto& item : split_list_values(o.point)) {
    const std::size_t n = number_prefix(item);
    // The tests run left to right, so each index is known to be in range before it is read.
    // Exactly one character other than a newline may follow the colon.
    const bool shape = n > 0 && n < item.size() && item[n] == ':' && n + 1 < item.size() && item[n + 1] != '\n' &&
                       first_char(std::string_view(item).substr(n + 1)) == item.size() - n - 1;
    if (!shape) throw base::Error("invalid value of flag -p/--point : " + item);
    const auto pos = to_i64(std::string_view(item).substr(0, n));
    if (!pos || *pos == 0) throw base::Error("position should be non-zero integer");
    // The item is cut at every ':': a base that is itself ':' leaves the base piece empty, which is
    // refused only once the position has been read.
    if (item[n + 1] == ':') throw base::Error("invalid value of flag -p/--point : " + item);
    points.push_back({*pos, item[n + 1]});
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> deletion;
  if (!o.deletion.empty()) {
    if (!o.insertion.empty()) throw base::Error("flag -i/--insertion and -d/--deletion can't be used at the same time");
    const std::string& d = o.deletion;
    const std::size_t n1 = number_prefix(d);
    // n2 stays 0 unless a number and a colon come first, so the one test below covers a bad start,
    // a missing colon and a bad end.
    const std::size_t n2 =
        n1 > 0 && n1 < d.size() && d[n1] == ':' ? number_prefix(std::string_view(d).substr(n1 + 1)) : 0;
    if (n2 == 0 || n1 + 1 + n2 != d.size()) throw base::Error("invalid value of flag -id/--deletion : " + d);
    const std::int64_t start = to_i64(std::string_view(d).substr(0, n1)).value_or(0);
    const std::int64_t end = to_i64(std::string_view(d).substr(n1 + 1)).value_or(0);
    // A number too large for 64 bits was turned into 0 above and is refused here too.
    if (start == 0 || end == 0) throw base::Error("both start and end should not be 0");
    // A positive start with a negative end is allowed: 3:-2 on 10 bases removes positions 3 to 9.
    if (start < 0 && end > 0) throw base::Error("when start < 0, end should not > 0");
    deletion = std::make_pair(start, end);
  }
  std::optional<std::pair<std::int64_t, std::string>> insertion;
  if (!o.insertion.empty()) {
    const std::string& v = o.insertion;
    const std::size_t n = number_prefix(v);
    if (n == 0 || n + 1 >= v.size() || v[n] != ':' || v.find('\n') != std::string::npos)
      throw base::Error("invalid value of flag -i/--insertion : " + v);
    const std::int64_t pos = to_i64(std::string_view(v).substr(0, n)).value_or(0);
    std::string text = v.substr(n + 1);
    // The inserted text stops at the next colon: "3:AC:GT" inserts AC.
    text = text.substr(0, text.find(':'));
    insertion = std::make_pair(pos, text);
  }
  // When the output is "-", the comma warning is held until every record has been written.
  const bool defer = o.out_file == "-";
  std::vector<std::string> held;
  const auto items = split_list_values(o.pattern);
  for (const auto& p : items)
    if (has_unquoted_comma(p)) {
      if (defer)
        held.emplace_back(kUnquotedCommaWarning);
      else
        config::warn(std::string(kUnquotedCommaWarning));
      break;
    }
  // Left unset, this means no filter, so every record is edited. A pattern file takes precedence
  // over patterns given on the command line.
  std::optional<std::vector<std::string>> patterns;
  if (o.pattern_file)
    patterns = load_pattern_file(*o.pattern_file);
  else if (!items.empty())
    patterns = items;
  std::vector<EditRegex> regexes;
  std::unordered_set<std::string> ids;
  if (patterns) {
    for (const auto& p : *patterns) {
      // mutate names an escape cut short by the end of the expression a bad escape, as any
      // other escape it cannot read.
      if (o.use_regexp)
        regexes.emplace_back(o.ignore_case ? "(?i)" + p : p, EditRegex::EndEscape::bad_escape);
      else
        ids.insert(o.ignore_case ? unicode_lower(p) : p);
    }
  }
  const std::uint64_t width = config::get().line_width;

  FastxRecord r;
  for (const auto& path : inputs) {
    auto in = open_one(path);
    FastxReader stream(*in);
    while (stream.next(r)) {
      if (stream.fastq()) throw base::Error("FASTQ not supported");
      bool chosen = true;
      if (patterns) {
        // Patterns are tested against the whole header with by_name, otherwise against the
        // identifier alone.
        const std::string target = o.by_name ? r.name : config::id_of(r.name);
        bool hit = false;
        if (o.use_regexp) {
          for (const auto& e : regexes)
            if ((hit = e.matches(target))) break;
        } else {
          hit = ids.count(o.ignore_case ? ascii_lower(target) : target) > 0;
        }
        // Inversion flips the outcome for a record, not for each pattern: with invert_match, a
        // record is edited only if no pattern hits.
        chosen = hit != o.invert_match;
      }
      if (chosen) {
        config::info("edit seq: " + r.name);
        const std::string id = config::id_of(r.name);
        auto len = [&] { return static_cast<std::int64_t>(r.seq.size()); };
        for (const auto& p : points) {
          if (const auto range = mutate_range(len(), p.pos, p.pos))
            r.seq[static_cast<std::size_t>(range->first - 1)] = p.base;
          else
            config::warn("[" + id + "]: point mutation: position (" + std::to_string(p.pos) +
                         ") out of sequence length (" + std::to_string(len()) + ")");
        }
        if (deletion) {
          const auto [a, b] = *deletion;
          // A reversed negative pair is stopped here because mutate_range would accept it when the
          // two differ by one: -3:-4 on 10 bases gives 8 and 7, an empty range, and no warning
          // would appear.
          const auto range = a < 0 && b < a ? std::nullopt : mutate_range(len(), a, b);
          if (range)
            r.seq.erase(static_cast<std::size_t>(range->first - 1),
                        static_cast<std::size_t>(range->second - range->first + 1));
          else
            config::warn("[" + id + "]: deletion mutation: range (" + std::to_string(a) + "-" + std::to_string(b) +
                         ") out of sequence length (" + std::to_string(len()) + ")");
        }
        if (insertion) {
          const auto& [p, text] = *insertion;
          // Position 0 means before the first base. It skips mutate_range, so it also works on an
          // empty sequence.
          if (p == 0) {
            r.seq.insert(0, text);
          } else if (const auto range = mutate_range(len(), p, p)) {
            // The 1-based position serves as a 0-based index, which puts the text after that base:
            // 3 inserts between the third and fourth, and -1 appends.
            r.seq.insert(static_cast<std::size_t>(range->first), text);
          } else {
            config::warn("[" + id + "]: insertion mutation: position (" + std::to_string(p) +
                         ") out of sequence length (" + std::to_string(len()) + ")");
          }
        }
      }
      write_fasta_record(out, r, width);
    }
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) config::warn(*it);
}

namespace {

class MutateCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // Every value but the output's may begin with a hyphen (-p -1:A names the last base).
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('p', "point", "POINT", &o_.point),
        value_opt('d', "deletion", "DELETION", &o_.deletion),
        value_opt('i', "insertion", "INSERTION", &o_.insertion),
        value_opt('s', "pattern", "PATTERN", &o_.pattern),
        input_opt('f', "pattern-file", "PATTERN_FILE", &pattern_file_),
        flag_opt('r', "use-regexp", &o_.use_regexp),
        flag_opt('v', "invert-match", &o_.invert_match),
        flag_opt('n', "by-name", &o_.by_name),
        flag_opt('I', "ignore-case", &o_.ignore_case),
    }, {"point", "deletion", "insertion", "pattern", "pattern-file"});
  }
  void run() override {
    // run_mutate_files sees only the options, so the destination is copied there to let it decide
    // whether to hold warnings.
    o_.out_file = out_file_.value_or("-");
    if (!pattern_file_.empty()) o_.pattern_file = pattern_file_;
    auto out = open_writer(out_file_);
    const auto paths = resolve_inputs(inputs);
    run_mutate_files(paths, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::string pattern_file_;
  MutateOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_mutate_command() { return std::make_unique<MutateCommand>(); }

}  // namespace orvan::molbench
