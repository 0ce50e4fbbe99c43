#include "cli.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/seq_cmd.hpp"
#include "../molbench-core/src/commands/sliding_cmd.hpp"
#include "../molbench-core/src/commands/version_cmd.hpp"
#include "../molbench-core/src/config.hpp"
#include "inputs.hpp"

namespace orvan::molbench {

namespace {

// Every subcommand word of the toolkit; only those with a run function are accepted.
const std::vector<std::string> kAllCommands = {
    "seq",      "stats",  "grep",        "sort",         "head",    "sample",  "subseq",         "translate",
    "faidx",    "fx2tab", "tab2fx",      "replace",      "rmdup",   "split",   "sliding",        "locate",
    "common",   "rename", "shuffle",     "duplicate",    "range",   "mutate",  "convert",        "sum",
    "concat",   "fq2fa",  "fa2fq",       "pair",         "restart", "sana",    "scat",           "watch",
    "amplicon", "fish",   "head-genome", "merge-slides", "split2",  "version", "genautocomplete"};
const std::vector<std::string> kImplemented = {"seq", "sliding", "version"};

// One option: its letters, whether it takes a value, and where the value goes.
struct Opt {
  char short_name = 0;
  std::string long_name;
  std::string value_name;  // empty: a switch
  std::function<void(const std::string&)> set;
};

struct UsageError {
  std::string message;
  bool unknown_command = false;
};

std::int64_t parse_int(const std::string& v, const Opt& o) {
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  const std::string name =
      o.short_name ? "-" + std::string(1, o.short_name) + ", --" + o.long_name : "--" + o.long_name;
  if (v.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(v[0])))
    throw UsageError{"invalid argument \"" + v + "\" for \"" + name + "\" flag: strconv.ParseInt: parsing \"" + v +
                     "\": invalid syntax"};
  if (errno == ERANGE)
    throw UsageError{"invalid argument \"" + v + "\" for \"" + name + "\" flag: strconv.ParseInt: parsing \"" + v +
                     "\": value out of range"};
  return n;
}

double parse_float(const std::string& v, const Opt& o) {
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(v[0]))) {
    const std::string name =
        o.short_name ? "-" + std::string(1, o.short_name) + ", --" + o.long_name : "--" + o.long_name;
    throw UsageError{"invalid argument \"" + v + "\" for \"" + name + "\" flag: strconv.ParseInt: parsing \"" + v +
                     "\": invalid syntax"};
  }
  return d;
}

void print_usage_error(const std::string& message) {
  std::cout << message << "\n" << std::flush;
  std::cerr << "Error: " << message << "\n";
}

const char* kHelp =
    "molbench: a toolkit for FASTA/Q files\n"
    "\n"
    "Usage: molbench [global options] <command> [options] [inputs]\n"
    "\n"
    "Commands:\n"
    "  seq        transform sequences (filter by length or quality, reverse, complement, ...)\n"
    "\n"
    "Global options:\n"
    "      --quiet                      be quiet and do not show extra information\n"
    "  -t, --seq-type <string>          sequence type (dna|rna|protein|unlimit|auto)\n"
    "  -j, --threads <int>              number of CPUs\n"
    "  -w, --line-width <int>           line width when outputting FASTA format (0 for no wrap)\n"
    "      --id-regexp <string>         regular expression for parsing ID\n"
    "      --id-ncbi                    FASTA head is NCBI-style\n"
    "      --alphabet-guess-seq-length <int>\n"
    "  -X, --infile-list <string>       file of input files list (one file per line)\n"
    "      --skip-file-check            skip input file checking when given a file list\n"
    "      --compress-level <int>       compression level for gzip, zstd, xz and bzip2\n"
    "  -o, --out-file <string>          out file (\"-\" for stdout, suffix .gz for gzipped out)\n"
    "  -h, --help                       print help\n";

const char* kSeqHelp =
    "Usage: molbench seq [options] [INPUTS]...\n"
    "\n"
    "  -m, --min-len <MIN_LEN>   -M, --max-len <MAX_LEN>   -o, --out-file <OUT_FILE>\n"
    "  -r, --reverse  -p, --complement  -i, --only-id  -n, --name  -s, --seq  -q, --qual\n"
    "  -u, --upper-case  -l, --lower-case  -g, --remove-gaps  -G, --gap-letters <GAP_LETTERS>\n"
    "  --dna2rna  --rna2dna  -k, --color  -b, --qual-ascii-base <QUAL_ASCII_BASE>\n"
    "  -Q, --min-qual <MIN_QUAL>  -R, --max-qual <MAX_QUAL>  -v, --validate-seq\n";

struct Parsed {
  RawFlags raw;
  bool help = false;
  std::string command;
  SeqArgs seq;
  SlidingArgs sliding;
};

std::vector<Opt> global_opts(RawFlags& r) {
  return {
      {0, "quiet", "", [&r](const std::string&) { r.quiet = true; }},
      {'t', "seq-type", "string", [&r](const std::string& v) { r.seq_type = v; }},
      {'j', "threads", "int", nullptr},
      {'w', "line-width", "int", nullptr},
      {0, "id-regexp", "string", [&r](const std::string& v) { r.id_regexp = v; }},
      {0, "id-ncbi", "", [&r](const std::string&) { r.id_ncbi = true; }},
      {0, "alphabet-guess-seq-length", "int", nullptr},
      {'X', "infile-list", "string", [&r](const std::string& v) { r.infile_list = v; }},
      {0, "skip-file-check", "", [&r](const std::string&) { r.skip_file_check = true; }},
      {0, "compress-level", "int", nullptr},
  };
}

std::vector<Opt> seq_opts(SeqArgs& a) {
  auto sw = [](bool& b) { return [&b](const std::string&) { b = true; }; };
  return {
      {'m', "min-len", "MIN_LEN", nullptr},
      {'M', "max-len", "MAX_LEN", nullptr},
      {'o', "out-file", "OUT_FILE", [&a](const std::string& v) { a.out_file = v; }},
      {'r', "reverse", "", sw(a.reverse)},
      {'p', "complement", "", sw(a.complement)},
      {'i', "only-id", "", sw(a.only_id)},
      {'n', "name", "", sw(a.only_name)},
      {'s', "seq", "", sw(a.only_seq)},
      {'q', "qual", "", sw(a.only_qual)},
      {'u', "upper-case", "", sw(a.upper_case)},
      {'l', "lower-case", "", sw(a.lower_case)},
      {'g', "remove-gaps", "", sw(a.remove_gaps)},
      {'G', "gap-letters", "GAP_LETTERS", [&a](const std::string& v) { a.gap_letters = v; }},
      {0, "dna2rna", "", sw(a.dna2rna)},
      {0, "rna2dna", "", sw(a.rna2dna)},
      {'k', "color", "", sw(a.color)},
      {'b', "qual-ascii-base", "QUAL_ASCII_BASE", nullptr},
      {'Q', "min-qual", "MIN_QUAL", nullptr},
      {'R', "max-qual", "MAX_QUAL", nullptr},
      {'v', "validate-seq", "", sw(a.validate_seq)},
  };
}

std::vector<Opt> sliding_opts(SlidingArgs& a) {
  return {
      {'o', "out-file", "OUT_FILE", [&a](const std::string& v) { a.out_file = v; }},
      {'W', "window", "WINDOW", nullptr},
      {'s', "step", "STEP", nullptr},
      {'g', "greedy", "", [&a](const std::string&) { a.greedy = true; }},
      {'C', "circular-genome", "", [&a](const std::string&) { a.circular = true; }},
      {'c', "circular", "", [&a](const std::string&) { a.circular = true; }},
      {'S', "suffix", "SUFFIX", [&a](const std::string& v) { a.suffix = v; }},
  };
}

// Numeric options are bound after the tables exist so that their parsers see the option.
void bind_numbers(std::vector<Opt>& opts, Parsed& p) {
  for (auto& o : opts) {
    if (o.set) continue;
    const Opt copy = o;
    auto& r = p.raw;
    auto& s = p.seq;
    const std::string& n = o.long_name;
    if (n == "threads") o.set = [&r, copy](const std::string& v) { r.threads = parse_int(v, copy); };
    if (n == "line-width") o.set = [&r, copy](const std::string& v) { r.line_width = parse_int(v, copy); };
    if (n == "alphabet-guess-seq-length")
      o.set = [&r, copy](const std::string& v) { r.alphabet_guess_seq_length = parse_int(v, copy); };
    if (n == "compress-level") o.set = [&r, copy](const std::string& v) { r.compress_level = parse_int(v, copy); };
    if (n == "min-len") o.set = [&s, copy](const std::string& v) { s.min_len = parse_int(v, copy); };
    if (n == "max-len") o.set = [&s, copy](const std::string& v) { s.max_len = parse_int(v, copy); };
    if (n == "qual-ascii-base") o.set = [&s, copy](const std::string& v) { s.qual_ascii_base = parse_int(v, copy); };
    auto& w = p.sliding;
    if (n == "window") o.set = [&w, copy](const std::string& v) { w.window = parse_int(v, copy); };
    if (n == "step") o.set = [&w, copy](const std::string& v) { w.step = parse_int(v, copy); };
    if (n == "min-qual") o.set = [&s, copy](const std::string& v) { s.min_qual = parse_float(v, copy); };
    if (n == "max-qual") o.set = [&s, copy](const std::string& v) { s.max_qual = parse_float(v, copy); };
  }
}

std::string all_short_letters(const std::vector<Opt>& a, const std::vector<Opt>& b) {
  std::string s = "ho";
  for (const auto* v : {&a, &b})
    for (const auto& o : *v)
      if (o.short_name) s.push_back(o.short_name);
  return s;
}

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  SeqArgs scratch;  // holds the options of commands words seen only for letter look-ups
  auto globals = global_opts(p.raw);
  Opt root_out{'o', "out-file", "string", [&p](const std::string& v) { p.raw.out_file = v; }};
  auto seq_table = seq_opts(p.seq);
  bind_numbers(globals, p);
  auto sliding_table = sliding_opts(p.sliding);
  bind_numbers(seq_table, p);
  bind_numbers(sliding_table, p);
  std::vector<Opt> every = seq_table;
  every.insert(every.end(), sliding_table.begin(), sliding_table.end());
  const std::string letters = all_short_letters(globals, every);
  std::vector<Opt> cmd;  // the options of the chosen subcommand
  bool after_command = false;
  bool positional_only = false;

  auto find = [&](auto pred) -> const Opt* {
    for (const auto& o : globals)
      if (pred(o)) return &o;
    if (!after_command && pred(root_out)) return &root_out;
    if (after_command)
      for (const auto& o : cmd)
        if (pred(o)) return &o;
    return nullptr;
  };
  auto needs_value = [&](const Opt& o, bool by_letter) {
    if (by_letter)
      throw UsageError{"flag needs an argument: '" + std::string(1, o.short_name) + "' in -" +
                       std::string(1, o.short_name)};
    // The letter form is used when the process arguments hold the option's short spelling.
    if (o.short_name && std::find(args.begin(), args.end(), "-" + std::string(1, o.short_name)) != args.end())
      throw UsageError{"flag needs an argument: '" + std::string(1, o.short_name) + "' in -" +
                       std::string(1, o.short_name)};
    throw UsageError{"flag needs an argument: --" + o.long_name};
  };
  auto unknown_short = [&](const std::string& a) {
    std::size_t i = 0;
    while (i < a.size() && a[i] == '-') ++i;
    std::string c = "?";
    if (i < a.size()) {
      c = std::string(1, a[i]);
      for (std::size_t j = i; j < a.size(); ++j)
        if (letters.find(a[j]) == std::string::npos) {
          c = std::string(1, a[j]);
          break;
        }
    }
    throw UsageError{"unknown shorthand flag: '" + c + "' in " + a};
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (positional_only || a == "-" || a.empty() || a[0] != '-') {
      if (!after_command) {
        std::string word = a == "concate" ? "concat" : a == "rotate" ? "restart" : a;
        if (std::find(kImplemented.begin(), kImplemented.end(), word) == kImplemented.end())
          throw UsageError{"unknown command \"" + a + "\" for \"molbench\"", true};
        p.command = word;
        if (word == "seq") cmd = seq_table;
        if (word == "sliding") cmd = sliding_table;
        after_command = true;
      } else if (p.command == "seq") {
        p.seq.inputs.push_back(a);
      } else if (p.command == "sliding") {
        p.sliding.inputs.push_back(a);
      }  // the version command's words are ignored
      continue;
    }
    if (a == "--") {
      positional_only = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      p.help = true;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const Opt* o = find([&](const Opt& x) { return x.long_name == name; });
      if (!o) throw UsageError{"unknown flag: " + a};
      if (o->value_name.empty()) {
        o->set("");
      } else if (eq != std::string::npos) {
        o->set(a.substr(eq + 1));
      } else {
        if (i + 1 >= args.size()) needs_value(*o, false);
        o->set(args[++i]);
      }
      continue;
    }
    // One or more short letters; a value option takes the rest of the word or the next argument.
    for (std::size_t j = 1; j < a.size(); ++j) {
      const char c = a[j];
      const Opt* o = find([&](const Opt& x) { return x.short_name == c; });
      if (!o) unknown_short(a);
      if (o->value_name.empty()) {
        o->set("");
        continue;
      }
      if (j + 1 < a.size()) {
        o->set(a.substr(a[j + 1] == '=' ? j + 2 : j + 1));
      } else {
        if (i + 1 >= args.size()) needs_value(*o, true);
        o->set(args[++i]);
      }
      break;
    }
  }
  (void)scratch;
  return p;
}

void print_error_line(const std::string& message) {
  std::fprintf(stderr, "\x1b[31m[ERRO]\x1b[0m %s\n", message.c_str());
}

// Every input is resolved and opened before the first one is read.
std::vector<std::unique_ptr<LineReader>> open_inputs(const std::vector<std::string>& positional) {
  std::vector<std::unique_ptr<LineReader>> readers;
  for (const auto& in : resolve_inputs(positional)) readers.push_back(open_one(in));
  return readers;
}

void run_seq_command(const SeqArgs& a) {
  const Config& c = config::get();
  const std::optional<std::string> path = a.out_file ? a.out_file : c.out_file;
  const bool to_file = path && *path != "-";
  const SeqOpts o = seq_opts_from(a, to_file);
  if (auto m = validate_seq_opts(o)) throw base::Error(*m);
  emit_seq_warnings(a);
  if (auto m = validate_seq_case_opts(o)) throw base::Error(*m);
  if (a.color && to_file) config::warn("flag -k/--color only applies for stdout");
  OutputWriter out(path, c.compress_level);
  for (auto& r : open_inputs(a.inputs)) run_seq(*r, out, o);
  out.finish();
}

}  // namespace

int run_cli(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cout << kHelp;
    return 0;
  }
  Parsed p;
  try {
    p = parse(args);
  } catch (const UsageError& e) {
    print_usage_error(e.message);
    if (e.unknown_command) std::cerr << "Run 'molbench --help' for usage.\n";
    return 255;
  }
  if (p.help || p.command.empty()) {
    std::cout << (p.command == "seq" ? kSeqHelp : kHelp);
    return 0;
  }
  try {
    config::install(Config::from_raw(p.raw, p.command != "version"));
  } catch (const base::Error& e) {
    print_error_line(e.top());
    return 255;
  }
  try {
    if (p.command == "version") {
      // Always standard output, whatever the root-level output path says.
      OutputWriter out(std::nullopt);
      run_version(out);
      out.finish();
    } else if (p.command == "sliding") {
      const Config& c = config::get();
      OutputWriter out(p.sliding.out_file ? p.sliding.out_file : c.out_file, c.compress_level);
      for (auto& r : open_inputs(p.sliding.inputs)) run_sliding(*r, out, p.sliding);
      out.finish();
    } else {
      run_seq_command(p.seq);
    }
  } catch (const base::Error& e) {
    print_error_line(e.top());
    return 255;
  } catch (const std::exception& e) {
    print_error_line(e.what());
    return 255;
  }
  return 0;
}

}  // namespace orvan::molbench
