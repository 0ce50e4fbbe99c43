/*
 * Edits FASTA and FASTQ records by regular expression and writes them all out, changed or not.
 * ReplaceCommand binds the options to a ReplaceOpts, opens the output, resolves the inputs and
 * hands over to run_replace_files. That function loads the key-value table and the filter once,
 * then streams each file record by record: filter, fill the template, replace, write. The template
 * is filled anew for each edited name because number, file and key differ. Option checks run
 * before the first record is read, save the upper bound of the capture index, which waits for a
 * matching name.
 */
#include "replace_cmd.hpp"

#include <memory>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "list_values.hpp"
#include "slash_path.hpp"

namespace orvan::molbench {

namespace {

// Upper bound for --nr-width. Numbers are padded to that many characters, so it also caps the
// string built for each edited name.
constexpr std::int64_t kMaxNrWidth = 65535;

bool in_alphabet(std::string_view p, std::string_view alphabet) {
  // An empty `p` has no character outside the alphabet and counts as inside it;
  // build_filter_patterns skips empty patterns before asking.
  return p.find_first_not_of(alphabet) == std::string_view::npos;
}

// Replaces every occurrence of either spelling of a placeholder by a value that stays literal in
// the replacement template (its dollar signs doubled), so a "$" in a file name or a table value
// is never read as a group reference.
std::string fill(std::string text, std::string_view upper, std::string_view lower, const std::string& raw) {
  std::string value;
  for (const char c : raw) {
    if (c == '$') value.push_back('$');
    value.push_back(c);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with(upper) || rest.starts_with(lower)) {
      out += value;
      // The two spellings differ only in case, so the length of `upper` steps over either one. The
      // scan goes on behind the placeholder in `text`, so a value that itself contains the
      // placeholder is not expanded again.
      i += upper.size();
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

bool holds(const std::string& text, std::string_view upper, std::string_view lower) {
  return text.find(upper) != std::string::npos || text.find(lower) != std::string::npos;
}

// Sends warnings out at once or holds them, as chosen at construction; run_replace_files holds
// them when the output is "-". No destructor flushes, so a run that ends in an exception drops
// what was held.
class Warnings {
 public:
  explicit Warnings(bool defer) : defer_(defer) {}
  void add(const std::string& w) {
    if (defer_)
      held_.push_back(w);
    else
      config::warn(w);
  }
  // Held warnings go out after a successful run, the last held first.
  void flush() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) config::warn(*it);
  }

 private:
  bool defer_;
  std::vector<std::string> held_;
};

}  // namespace

std::unordered_map<std::string, std::string> read_kvs(const std::string& path, bool fold) {
  // Read as the plain file it names: "-" is a file of that name and a compressed file gives its
  // compressed bytes, which are no key-value table.
  std::unique_ptr<LineReader> in;
  try {
    in = open_plain_text_reader(path);
  } catch (const base::InputError& e) {
    throw base::Error("read key-value file: " + open_failure_text(path, e));
  }
  std::unordered_map<std::string, std::string> kv;
  std::string text;
  while (in->getline(text)) {
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (line.empty() || tab == std::string_view::npos) continue;
    // For "k1\tgeneA\tx" the tabs stand at 2 and 8, so the value is the 8 - 2 - 1 = 5 characters
    // from offset 3. Without a second tab the rest of the line is the value, which may be empty
    // and still makes a pair.
    const std::size_t tab2 = line.find('\t', tab + 1);
    std::string key(line.substr(0, tab));
    // Folding makes "ID1" and "id1" one entry, so the lookup key must be lowered in the same way,
    // as run_replace_files does under ignore_case.
    if (fold) key = ascii_lower(std::move(key));
    kv[key] =
        std::string(line.substr(tab + 1, tab2 == std::string_view::npos ? std::string_view::npos : tab2 - tab - 1));
  }
  return kv;
}

std::vector<std::string> load_pattern_file(const std::string& path) {
  std::unique_ptr<LineReader> in;
  try {
    in = open_text_reader(path);
  } catch (const base::InputError& e) {
    throw base::Error(reader_failure_text(path, e));
  }
  std::vector<std::string> out;
  std::string line;
  while (in->getline(line)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Only the text is inspected, so "(?:a)" passes as well; run_replace_files compares the index with
// the regex's own group count once a name matches. "()" alone gives false, and the search moves on
// to the next "(".
bool has_capture_group(const std::string& text) {
  for (std::size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
    const std::size_t close = text.find(')', open + 1);
    if (close != std::string::npos && close > open + 1) return true;
  }
  return false;
}

// Each pattern lands in one of three lists: regexes with f_use_regexp, else seqs with f_by_seq,
// else ids. The `chosen` lambda tests the flags in the same order, so the two must change
// together. For seqs and ids the target has to be folded like the pattern, while a regex carries
// its own "(?i)" prefix.
FilterPatterns build_filter_patterns(const ReplaceOpts& o, const std::vector<std::string>& patterns) {
  FilterPatterns f;
  const Config& c = config::get();
  std::set<std::string> seen;
  for (const auto& p : patterns) {
    if (p.empty()) continue;
    // These checks only warn; the pattern is still used as given, leading symbol included.
    if (!c.quiet) {
      if (p[0] == '>')
        config::warn("symbol \">\" detected, it should not be a part of the sequence ID/name: " + p);
      else if (p[0] == '@')
        config::warn("symbol \"@\" detected, it should not be a part of the sequence ID/name. " + p);
      else if (!o.f_by_name && c.id_pattern.empty() && p.find_first_of(" \t") != std::string::npos)
        config::warn("space found in pattern, you may need use --f-by-name: " + p);
    }
    if (o.f_use_regexp) {
      const std::string expr = o.f_ignore_case ? "(?i)" + p : p;
      // Repeated expressions are compiled once. As a set, ids drops repeats too, whereas seqs
      // keeps them, so size() counts a sequence given twice as two.
      if (!seen.insert(expr).second) continue;
      f.regexes.emplace_back(expr);
    } else if (o.f_by_seq) {
      const std::string s = o.f_ignore_case ? ascii_lower(p) : p;
      // A pattern must fit one alphabet as a whole: "ACG7" fits none because of the digit and
      // throws, with the pattern named as typed rather than in its folded form.
      if (!in_alphabet(s, "acgtryswkmbdhvACGTRYSWKMBDHV -.nN.") &&
          !in_alphabet(s, "acguryswkmbdhvACGURYSWKMBDHV -.nN") &&
          !in_alphabet(s, "abcdefghijklmnopqrstuvwyzABCDEFGHIJKLMNOPQRSTUVWYZ -xX*_."))
        throw base::Error("illegal DNA/RNA/Protein sequence: " + p);
      f.seqs.push_back(s);
    } else {
      f.ids.insert(o.f_ignore_case ? ascii_lower(p) : p);
    }
  }
  return f;
}

void run_replace_files(const std::vector<std::string>& inputs, OutputWriter& out, const ReplaceOpts& o) {
  if (o.nr_width < 1) throw base::Error("value of flag --nr-width should be greater than 0");
  if (o.nr_width > kMaxNrWidth)
    throw base::Error("value of flag --nr-width should not be greater than " + std::to_string(kMaxNrWidth));
  if (o.key_capt_idx < 1) throw base::Error("value of flag --key-capt-idx should be greater than 0");
  if (o.pattern.empty()) throw base::Error("flags -p (--pattern) needed");
  Warnings warnings(o.out_file == "-");
  if (has_unquoted_comma(o.pattern)) warnings.add(std::string(kUnquotedCommaWarning));
  const EditRegex re(o.ignore_case ? "(?i)" + o.pattern : o.pattern);

  const std::string& repl = o.replacement;
  // Looked up once in the replacement as typed, so absent placeholders cost nothing per record.
  // Only the all-upper and all-lower spellings count; "{Nr}" stays plain text.
  const bool has_nr = holds(repl, "{NR}", "{nr}"), has_kv = holds(repl, "{KV}", "{kv}");
  const bool has_fn = holds(repl, "{FN}", "{fn}"), has_fbn = holds(repl, "{FBN}", "{fbn}");
  const bool has_fbne = holds(repl, "{FBNE}", "{fbne}");
  if (!o.kv_file.empty()) {
    if (repl.empty()) throw base::Error("flag -r (--replacement) needed when given flag -k (--kv-file)");
    if (!has_kv)
      throw base::Error(
          "replacement symbol \"{kv}\"/\"{KV}\" not found in value of flag -r (--replacement) when flag -k "
          "(--kv-file) given");
  }
  std::unordered_map<std::string, std::string> kvs;
  // Table and placeholder need each other: a file without {kv} was refused above, {kv} without a
  // file is refused here. With by_seq refused too, the lookup below deals with names only.
  if (has_kv) {
    if (!has_capture_group(o.pattern))
      throw base::Error(
          "value of -p (--pattern) must contains \"(\" and \")\" to capture data which is used specify the KEY");
    if (o.by_seq) throw base::Error("replaceing with key-value pairs was not supported for sequence");
    if (o.kv_file.empty())
      throw base::Error(
          "since replacement symbol \"{kv}\"/\"{KV}\" found in value of flag -r (--replacement), tab-delimited "
          "key-value file should be given by flag -k (--kv-file)");
    config::info("read key-value file: " + o.kv_file);
    kvs = read_kvs(o.kv_file, o.ignore_case);
    if (kvs.empty()) throw base::Error("no valid data in key-value file: " + o.kv_file);
    config::info(std::to_string(kvs.size()) + " pairs of key-value loaded");
  }
  const auto f_items = split_list_values(o.f_pattern);
  for (const auto& p : f_items)
    if (has_unquoted_comma(p)) {
      warnings.add(std::string(kUnquotedCommaWarning));
      break;
    }
  FilterPatterns filter;
  bool filter_active = false;
  // A pattern file takes precedence over --f-pattern. The filter stays active even when the file
  // yields no pattern: nothing hits then, so no record is edited, or every record with
  // --f-invert-match.
  if (!o.f_pattern_file.empty()) {
    filter = build_filter_patterns(o, load_pattern_file(o.f_pattern_file));
    filter_active = true;
    if (!config::get().quiet) {
      if (filter.size() == 0)
        config::warn("0 patterns loaded from file");
      else
        config::info(std::to_string(filter.size()) + " patterns loaded from file");
    }
  } else if (!f_items.empty()) {
    filter = build_filter_patterns(o, f_items);
    filter_active = true;
  }

  // Decides whether a record is edited. An id pattern must equal the whole target, while a
  // sequence pattern may occur anywhere in it; the loops stop at the first hit.
  auto chosen = [&](const FastxRecord& r) {
    bool hit = false;
    const std::string target = o.f_by_name ? r.name : o.f_by_seq ? r.seq : config::id_of(r.name);
    if (o.f_use_regexp) {
      for (const auto& e : filter.regexes)
        if ((hit = e.matches(target))) break;
    } else if (o.f_by_seq) {
      const std::string s = o.f_ignore_case ? ascii_lower(target) : target;
      for (const auto& p : filter.seqs)
        if ((hit = s.find(p) != std::string::npos)) break;
      // The other strand is built only after the given one had no hit. Pattern "AAC" is not in
      // "CGTT" but is in its reverse complement "AACG". Regex filters do not get this second try.
      if (!hit && !o.f_only_positive_strand) {
        std::string rc = reverse_complement(r.seq);
        if (o.f_ignore_case) rc = ascii_lower(std::move(rc));
        for (const auto& p : filter.seqs)
          if ((hit = rc.find(p) != std::string::npos)) break;
      }
    } else {
      hit = filter.ids.count(o.f_ignore_case ? ascii_lower(target) : target) > 0;
    }
    // Comparing the two flags inverts the result when asked: a hit without inversion or a miss
    // with it selects the record.
    return hit != o.f_invert_match;
  };

  std::uint64_t matched = 0;
  FastxRecord r;
  for (const auto& path : inputs) {
    auto in = open_one(path);
    FastxReader stream(*in);
    const std::uint64_t width = config::get().line_width;
    // The file name as text: bytes that are no UTF-8 stand as replacement characters.
    const std::string file_name = base::utf8::decode_lossy(path);
    const std::string file_base = slash_path::go_base(file_name);
    // Cuts at the first dot: "reads.fq.gz" gives "reads", a name without a dot stays whole, and
    // one that starts with a dot gives an empty string.
    const std::string base_no_ext = file_base.substr(0, file_base.find('.'));
    std::uint64_t nr = 0;
    while (stream.next(r)) {
      // Raised before the filter is asked and reset for each file, so {NR} is the record's
      // position in its file, not its rank among the edited ones.
      ++nr;
      bool edit = true;
      if (filter_active) {
        edit = chosen(r);
        if (edit) ++matched;
      }
      if (edit && o.by_seq) {
        // A replacement may change the sequence length, while a FASTQ quality has one value per
        // base. The check sits at the edit, so FASTQ records that the filter leaves out pass
        // through unchanged.
        if (stream.fastq()) throw base::Error("editing FASTQ is not supported");
        r.seq = re.replace_all(r.seq, repl);
      } else if (edit) {
        std::string templ = repl;
        if (has_nr) {
          std::string n = std::to_string(nr);
          // With nr_width 3, record 7 becomes "007" and record 1234 stays whole; the comparison
          // also keeps the subtraction from wrapping.
          if (n.size() < static_cast<std::size_t>(o.nr_width))
            n.insert(0, static_cast<std::size_t>(o.nr_width) - n.size(), '0');
          templ = fill(templ, "{NR}", "{nr}", n);
        }
        if (has_fn) templ = fill(templ, "{FN}", "{fn}", file_name);
        if (has_fbn) templ = fill(templ, "{FBN}", "{fbn}", file_base);
        if (has_fbne) templ = fill(templ, "{FBNE}", "{fbne}", base_no_ext);
        bool untouched = false;
        // The table value is filled in last, so placeholder text inside it is not expanded by the
        // fills above.
        if (has_kv) {
          const auto caps = re.all_captures(r.name, 2);
          if (caps.size() > 1)
            throw base::Error("pattern \"" + re.text() + "\" matches multiple targets in \"" + r.name +
                              "\", this will cause chaos");
          if (caps.empty()) {
            untouched = true;
          } else {
            // The lower bound was checked at the start; this upper bound must hold before caps[0]
            // is indexed.
            if (o.key_capt_idx > re.group_count()) throw base::Error("value of flag -I (--key-capt-idx) overflows");
            const auto& g = caps[0][static_cast<std::size_t>(o.key_capt_idx)];
            // A group that took no part in the match gives an empty key, looked up like any other.
            const std::string captured = g.value_or("");
            // The lookup key is folded like the table's keys, but keep_key puts back `captured` in
            // its own case. On a miss keep_untouch wins over keep_key, and key_miss_repl, empty by
            // default, comes last.
            const auto it = kvs.find(o.ignore_case ? ascii_lower(captured) : captured);
            if (it != kvs.end())
              templ = fill(templ, "{KV}", "{kv}", it->second);
            else if (o.keep_untouch)
              untouched = true;
            else
              templ = fill(templ, "{KV}", "{kv}", o.keep_key ? captured : o.key_miss_repl);
          }
        }
        if (!untouched) {
          r.name = re.replace_all(r.name, templ);
          // A replacement typed with bytes that are no UTF-8 leaves a name that is text all the same.
          if (!base::utf8::is_valid(r.name)) r.name = base::utf8::decode_lossy(r.name);
        }
      }
      if (stream.fastq())
        write_fastq_record(out, r);
      else
        write_fasta_record(out, r, width);
    }
  }
  if (filter_active) config::info(std::to_string(matched) + " records matched by the filter");
  warnings.flush();
}

namespace {

class ReplaceCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // Every value but the output's may begin with a hyphen (-p -x searches "-x").
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('p', "pattern", "PATTERN", &o_.pattern),
        value_opt('r', "replacement", "REPLACEMENT", &o_.replacement),
        value_opt(0, "nr-width", "NR_WIDTH", &o_.nr_width),
        input_opt('k', "kv-file", "KV_FILE", &o_.kv_file),
        flag_opt('K', "keep-key", &o_.keep_key),
        flag_opt('U', "keep-untouch", &o_.keep_untouch),
        value_opt('I', "key-capt-idx", "KEY_CAPT_IDX", &o_.key_capt_idx),
        value_opt('m', "key-miss-repl", "KEY_MISS_REPL", &o_.key_miss_repl),
        flag_opt('s', "by-seq", &o_.by_seq),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        value_opt(0, "f-pattern", "F_PATTERN", &o_.f_pattern),
        input_opt(0, "f-pattern-file", "F_PATTERN_FILE", &o_.f_pattern_file),
        flag_opt(0, "f-use-regexp", &o_.f_use_regexp),
        flag_opt(0, "f-invert-match", &o_.f_invert_match),
        flag_opt(0, "f-by-name", &o_.f_by_name),
        flag_opt(0, "f-by-seq", &o_.f_by_seq),
        flag_opt(0, "f-ignore-case", &o_.f_ignore_case),
        flag_opt(0, "f-only-positive-strand", &o_.f_only_positive_strand),
    }, {"pattern", "replacement", "nr-width", "kv-file", "key-capt-idx", "key-miss-repl", "f-pattern",
        "f-pattern-file"});
  }
  void run() override {
    // open_writer takes the optional itself; this copy lets run_replace_files see that the output
    // is "-" and hold its warnings.
    o_.out_file = out_file_.value_or("-");
    auto out = open_writer(out_file_);
    const auto paths = resolve_inputs(inputs);
    run_replace_files(paths, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  ReplaceOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_replace_command() { return std::make_unique<ReplaceCommand>(); }

}  // namespace orvan::molbench
