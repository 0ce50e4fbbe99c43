/*
 * Splits one input, or the two files of a read pair, into numbered part files. run_split2 checks
 * the options, settles the input list and one split mode, then hands each file in turn to a single
 * Run, whose state carries over from the first file to the second: the folder and the first file's
 * names. Each file is read whole into memory before its first part is created, so an input the
 * reader refuses leaves no parts of its own. Records then go out one part at a time when a count
 * or a length limits the part, or in rotation over parts that all stay open.
 */
#include "split2_cmd.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <orvan/base/error.hpp>
#include <set>

#include "../config.hpp"
#include "factories.hpp"
#include "split_parts.hpp"

namespace orvan::molbench {

namespace {

namespace fs = std::filesystem;

// Strips only these four bytes, not all that isspace accepts; parse_size relies on its own check
// for the rest.
std::string trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string paired_prefix_error(const char* flag) {
  return std::string(flag) +
         " should contains the placeholder \"{read}\" when paired-end files are given, such as \"sample_{read}.fq.gz";
}

// The search resumes after the inserted text, so a replacement that itself holds `from` is not
// expanded again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

// State of one split2 run. It keeps a reference to the arguments, so they must outlive it, and
// file() must be called for file 1 before file 2, because the folder and the names to compare with
// come from the first call.
struct Run {
  explicit Run(const Split2Args& args) : a(args) {}
  const Split2Args& a;
  std::uint64_t parts = 0, per_part = 0;
  std::int64_t length = 0;
  bool paired = false;
  std::string out_dir;
  std::set<std::string> prepared;
  // The first file's entry and part names (prefix and suffix): the two files of a pair write into
  // one folder, and a part must never replace the other's. Names of two files differ when their
  // prefixes or suffixes do (a given prefix always does, by "{read}"; the part number is digits
  // after the prefix), so only equal ones are made distinct.
  std::string first_entry, first_prefix, first_suffix;

  // "{read}" is filled in only for a pair: "s_{read}." becomes "s_2." for the second file. With a
  // single input the placeholder stays in the name as typed.
  std::string prefix_for(const std::optional<std::string>& option, const std::string& fallback, int file_no) const {
    if (!option) return fallback;
    return paired ? replace_all(*option, "{read}", std::to_string(file_no)) : *option;
  }

  // The records of one input; a refusal of the reader's that does not name the input ("fastx:
  // unequal sequence and quality") is told after its name.
  static std::vector<FastxRecord> read_records(const std::string& entry, LineReader& in) {
    try {
      return split::read_fastx_records(in);
    } catch (const base::Error& e) {
      const std::string name = entry == "-" ? "stdin" : entry;
      // The reader may name standard input as "-" or as "stdin", so both forms are tested; a
      // message that already starts with either is rethrown unchanged and the name is not put
      // there twice.
      if (e.top().starts_with(entry + ": ") || e.top().starts_with(name + ": ")) throw;
      throw base::Error(name + ": " + e.top());
    }
  }

  void report(const split::PartWriter& w, std::uint64_t count) const {
    config::info("write " + std::to_string(count) + " sequences to file: " + w.path());
  }

  // Reads and splits one input. file_no is 1 or 2; it fills "{read}" and also tells the call that
  // sets up the shared folder and names from the one that must avoid them.
  void file(const std::string& entry, int file_no) {
    const std::string ext = a.extension.value_or("");
    std::string stem, suffix;
    if (entry == "-") {
      stem = "stdin";
      suffix = ext;
      // Set only while empty: a folder given by the user wins, and the second file of a pair stays
      // in the folder chosen for the first.
      if (out_dir.empty()) out_dir = "stdin.split";
    } else {
      const auto p = split::trim_extension2(entry);
      stem = p.stem;
      // A given extension takes the place of the compression ending only; the format ending in
      // p.ext is kept before it.
      suffix = p.ext + (!ext.empty() ? ext : p.compression);
      if (out_dir.empty()) out_dir = entry + ".split";
    }
    const auto& global_out = config::get().out_file;
    // A global output file lends only its file name to the stem; the parts still go to out_dir. A
    // path that ends in a slash has no file name, so its whole text is used.
    if (global_out && *global_out != "-") {
      const std::string name = fs::path(*global_out).filename().string();
      stem = name.empty() ? *global_out : name;
    }
    const std::string default_prefix = split::base(stem) + ".part_";
    if (file_no == 1) split::prepare_out_dir(out_dir, a.force, prepared);

    auto in = open_reader(entry);
    const auto records = read_records(entry, *in);
    in.reset();
    // The format of standard input is known only after reading, so its suffix is completed here: a
    // first record with a non-empty quality gives ".fastq", any other ".fasta", followed by the
    // given extension.
    if (entry == "-" && !records.empty())
      suffix = (records.front().qual && !records.front().qual->empty() ? ".fastq" : ".fasta") + ext;
    // An empty input creates no part. If it is the first file, first_prefix stays empty and the
    // second file keeps its default names, as there is nothing to collide with.
    if (records.empty()) return;

    std::string prefix;
    if (per_part > 0)
      prefix = prefix_for(a.by_size_prefix, default_prefix, file_no);
    else if (length > 0)
      prefix = prefix_for(a.by_length_prefix, default_prefix, file_no);
    else
      prefix = prefix_for(a.by_part_prefix, default_prefix, file_no);
    if (file_no == 1) {
      first_entry = entry;
      first_prefix = prefix;
      first_suffix = suffix;
    } else if (prefix == first_prefix && suffix == first_suffix) {
      // The default names of both files (a given prefix differs by "{read}"): the same base name in
      // two folders, or both named after the global output file. The second file's parts take its
      // number after the stem, so that neither file's parts replace the other's.
      prefix = split::base(stem) + "_" + std::to_string(file_no) + ".part_";
      config::warn("the parts of " + entry + " would have the names of those of " + first_entry + " (" + first_prefix +
                   split::part_number(1) + suffix + "...): they are named " + prefix + split::part_number(1) + suffix +
                   "...");
    }
    auto path_of = [&](std::uint64_t n) { return split::path_join(out_dir, prefix + split::part_number(n) + suffix); };

    if (per_part > 0 || length > 0) {
      // One part open at a time; a part is created at its first record, so no empty part is left.
      std::unique_ptr<split::PartWriter> w;
      std::uint64_t n = 0, count = 0;
      std::int64_t sum = 0;
      for (const auto& r : records) {
        // The count is tested before the next record is written, so a full part is closed only
        // when another record follows. With 5 records and 2 per part, the parts hold 2, 2 and 1.
        // If a length is also given, a part ends at whichever limit comes first.
        if (per_part > 0 && w && count == per_part) {
          w->finish();
          report(*w, count);
          w.reset();
        }
        if (!w) {
          w = std::make_unique<split::PartWriter>(path_of(++n));
          count = 0;
          sum = 0;
        }
        w->write(r);
        ++count;
        if (length > 0) {
          sum += static_cast<std::int64_t>(r.seq.size());
          // The record that reaches the length stays in the part, so parts may exceed it: with a
          // length of 100 and sequences of 60, 60 and 60 letters, the first part holds 120 and the
          // second 60. Resetting the writer here keeps the block after the loop from reporting the
          // part twice.
          if (sum >= length) {
            w->finish();
            report(*w, count);
            w.reset();
          }
        }
      }
      if (w) {
        w->finish();
        report(*w, count);
      }
      return;
    }
    // Round robin over the parts; every part stays open until the input ends.
    std::vector<std::unique_ptr<split::PartWriter>> open_parts;
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 0; i < records.size(); ++i) {
      // `parts` cannot be 0 here: the other two modes have returned, and run_split2 refuses a run
      // with all three unset. With 3 parts and 7 records, part 1 gets records 1, 4 and 7, part 2
      // gets 2 and 5, part 3 gets 3 and 6.
      const std::size_t k = i % parts;
      // During the first round k grows by one at a time, so equality means that this part has no
      // writer yet. Fewer records than parts give one file per record and no empty files.
      if (k == open_parts.size()) {
        open_parts.push_back(std::make_unique<split::PartWriter>(path_of(k + 1)));
        counts.push_back(0);
      }
      open_parts[k]->write(records[i]);
      ++counts[k];
    }
    for (std::size_t k = 0; k < open_parts.size(); ++k) {
      open_parts[k]->finish();
      report(*open_parts[k], counts[k]);
    }
  }
};

}  // namespace

// Units are powers of 1024 and may be in either case: "1.5K" gives 1.5 * 1024 = 1536, and "10 M"
// gives 10485760. A unit letter alone, a negative number or NaN gives 0, which run_split2 takes as
// no length.
std::int64_t parse_size(const std::string& text) {
  std::string t = trim_blanks(text);
  if (t.empty()) return 0;
  double factor = 1;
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
      // Zero marks "no unit letter": the last character then belongs to the number and must not be
      // cut off. The factor is set back to 1 below.
      factor = 0;
      break;
  }
  if (factor != 0) {
    if (t.size() == 1) return 0;
    t = trim_blanks(std::string_view(t).substr(0, t.size() - 1));
  } else {
    factor = 1;
  }
  errno = 0;
  char* end = nullptr;
  const double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
  // `end` is set only if strtod ran, so the empty test must come first. strtod skips leading white
  // space that trim_blanks leaves, such as a vertical tab, hence the check of the first character.
  if (t.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(t[0])))
    throw base::Error("parsing sequence length: " + text);
  if (std::isnan(v)) return 0;
  const double size = factor * std::max(0.0, v);
  // The constant rounds to 2^63 as a double, and converting a value that large to int64_t is
  // undefined, so it is capped first. Infinity ends here too.
  if (size >= 9223372036854775807.0) return INT64_MAX;
  return static_cast<std::int64_t>(size);
}

void run_split2(const Split2Args& a) {
  std::vector<std::string> list = a.inputs;
  if (list.size() >= 2)
    throw base::Error("no more than one file allowed, using -1/--read1 and -2/--read2 for paired-end reads");
  if (list.empty()) list.push_back("-");
  // Only the positional input is checked here; paths given by -1 and -2 are first touched when
  // Run::file opens them.
  if (list[0] != "-" && !config::get().skip_file_check) {
    struct stat st {};
    if (::stat(list[0].c_str(), &st) != 0) throw base::Error(split::path_error("stat", list[0], errno));
  }
  Run run(a);
  run.parts = a.by_part.value_or(0);
  run.per_part = a.by_size.value_or(0);
  run.length = a.by_length && !a.by_length->empty() ? parse_size(*a.by_length) : 0;
  if (run.parts == 0 && run.per_part == 0 && run.length <= 0)
    throw base::Error("one of flags should be given: -s/-p/-l. type \"molbench split2 -h\" for help");
  // The round robin holds a file open for each part, so a large count can reach the system's limit
  // on open files.
  if (run.parts >= 1000) config::warn("value of -p/--parts > 1000 may cause error of \"too many open files\"");
  run.out_dir = a.out_dir.value_or("");

  std::string ignored;
  for (std::size_t i = 0; i < list.size(); ++i) ignored += (i ? ", " : "") + list[i];
  const std::string r1 = a.read1.value_or(""), r2 = a.read2.value_or("");
  std::string description;
  // Only both reads together make a pair. Every prefix given must then hold "{read}", even one
  // that belongs to a mode not in use.
  if (!r1.empty() && !r2.empty()) {
    config::info("flag -1/--read1 and -2/--read2 given, ignore: " + ignored);
    list = {r1, r2};
    description = r1 + " and " + r2;
    if (a.by_size_prefix && a.by_size_prefix->find("{read}") == std::string::npos)
      throw base::Error(paired_prefix_error("--by-size-prefix"));
    if (a.by_part_prefix && a.by_part_prefix->find("{read}") == std::string::npos)
      throw base::Error(paired_prefix_error("--by-part-prefix"));
    if (a.by_length_prefix && a.by_length_prefix->find("{read}") == std::string::npos)
      throw base::Error(paired_prefix_error("--by-length-prefix"));
    run.paired = true;
  } else if (!r1.empty()) {
    config::info("flag -1/--read1 given, ignore: " + ignored);
    list = {r1};
    description = r1;
  } else if (!r2.empty()) {
    config::info("flag -2/--read2 given, ignore: " + ignored);
    list = {r2};
    description = r2;
  } else if (list[0] == "-") {
    if (run.out_dir.empty()) run.out_dir = "stdin.split";
    description = "stdin";
  } else {
    description = list[0];
  }
  config::info("split seqs from " + description);
  if (run.per_part > 0)
    config::info("split into " + std::to_string(run.per_part) + " seqs per file");
  else if (run.length > 0)
    config::info("split by sequence length: " + *a.by_length);
  else
    config::info("split into " + std::to_string(run.parts) + " parts");
  // The position plus one is the file number that Run::file expects, so read 1 must stay first in
  // the list.
  for (std::size_t i = 0; i < list.size(); ++i) run.file(list[i], static_cast<int>(i + 1));
}

namespace {

// The option table binds each flag to a field of a_, so parsing fills the arguments in place and
// run() adds only the positional inputs.
class Split2Command final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate word that begins with a hyphen is a value only for the counts (which the unsigned
    // reader then refuses with its own reason); other values are given attached.
    return hyphen_values_attached(
        {
            value_opt('p', "by-part", "BY_PART", &a_.by_part),
            value_opt('s', "by-size", "BY_SIZE", &a_.by_size),
            value_opt('l', "by-length", "BY_LENGTH", &a_.by_length),
            value_opt('O', "out-dir", "OUT_DIR", &a_.out_dir),
            input_opt('1', "read1", "READ1", &a_.read1),
            input_opt('2', "read2", "READ2", &a_.read2),
            value_opt('e', "extension", "EXTENSION", &a_.extension),
            switch_opt('f', "force", &a_.force,
                       "Booléen : `-f` ≡ `-f=true`, `-f=false` accepté (valeur attachée), absent = faux"),
            value_opt(0, "by-size-prefix", "BY_SIZE_PREFIX", &a_.by_size_prefix),
            value_opt(0, "by-part-prefix", "BY_PART_PREFIX", &a_.by_part_prefix),
            value_opt(0, "by-length-prefix", "BY_LENGTH_PREFIX", &a_.by_length_prefix),
        },
        {"by-part", "by-size"});
  }
  std::pair<std::string, std::string> positional_help() const override {
    return {"INPUTS", "Fichiers positionnels ; vide = stdin (`-`)"};
  }
  void run() override {
    a_.inputs = inputs;
    run_split2(a_);
  }

 private:
  Split2Args a_;
};

}  // namespace

std::unique_ptr<Command> make_split2_command() { return std::make_unique<Split2Command>(); }

}  // namespace orvan::molbench
