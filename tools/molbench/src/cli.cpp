#include "cli.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/output_set.hpp>

#include "../molbench-core/src/config.hpp"
#include "command_table.hpp"

namespace orvan::molbench {

namespace {

struct UsageError {
  std::string message;
  bool unknown_command = false;
  // A refusal the entry does not translate (a value given to a switch): the parser's own line,
  // on standard error alone.
  bool parser_own = false;
};

struct Globals {
  RawFlags raw;
  std::vector<Opt> table;
  Opt root_out;
  Globals() {
    RawFlags& r = raw;
    table = {
        flag_opt(0, "quiet", &r.quiet, "be quiet and do not show extra information"),
        value_opt('t', "seq-type", "string", &r.seq_type,
                  "sequence type (dna|rna|protein|unlimit|auto) (for auto, it automatically detect by the first "
                  "sequence)"),
        value_opt('j', "threads", "int", &r.threads,
                  "number of CPUs. can also set with environment variable MOLBENCH_THREADS)"),
        value_opt('w', "line-width", "int", &r.line_width, "line width when outputting FASTA format (0 for no wrap)"),
        value_opt(0, "id-regexp", "string", &r.id_regexp, "regular expression for parsing ID"),
        flag_opt(0, "id-ncbi", &r.id_ncbi, "FASTA head is NCBI-style, e.g. >gi|110645304|ref|NC_002516.2| Pseud..."),
        value_opt(0, "alphabet-guess-seq-length", "int", &r.alphabet_guess_seq_length,
                  "length of sequence prefix of the first FASTA record based on which molbench guesses the sequence "
                  "type (0 for whole seq)"),
        value_opt('X', "infile-list", "string", &r.infile_list,
                  "file of input files list (one file per line), if given, they are appended to files from cli "
                  "arguments"),
        flag_opt(0, "skip-file-check", &r.skip_file_check,
                 "skip input file checking when given a file list if you believe these files do exist"),
        value_opt(0, "compress-level", "int", &r.compress_level, "compression level for gzip, zstd, xz and bzip2"),
    };
    root_out =
        value_opt('o', "out-file", "string", &r.out_file, "out file (\"-\" for stdout, suffix .gz for gzipped out)");
    // A separate word beginning with a hyphen is another option, not the value: the numbers take it
    // when it is a negative number (-j -1 reaches the configuration's check), the texts never (a
    // text beginning with a hyphen is given attached, --id-regexp=-(\S+)); "-" alone is a value.
    for (Opt& o : table) {
      if (o.value_name == "int")
        o.negative_numbers_only = true;
      else if (!o.value_name.empty())
        o.refuses_hyphen_value = true;
    }
    root_out.refuses_hyphen_value = true;
  }
};

std::string display_name(const Opt& o) {
  return o.short_name ? "-" + std::string(1, o.short_name) + ", --" + o.long_name : "--" + o.long_name;
}

// The refusal of a value that an option does not read, whatever its kind (a signed, unsigned or
// 32-bit integer, a float, a switch's attached true or false): the value, the option, a parse word
// that is "ParseFloat" for the proportion alone, and whether it was beyond the type's range.
[[noreturn]] void bad_number(const std::string& v, const Opt& o, bool out_of_range) {
  const char* kind = o.long_name == "proportion" ? "ParseFloat" : "ParseInt";
  throw UsageError{"invalid argument \"" + v + "\" for \"" + display_name(o) + "\" flag: strconv." + kind +
                   ": parsing \"" + v + "\": " + (out_of_range ? "value out of range" : "invalid syntax")};
}

std::int64_t parse_int(const std::string& v, const Opt& o) {
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(v[0]))) bad_number(v, o, false);
  if (errno == ERANGE) bad_number(v, o, true);
  return n;
}

// An unsigned count: an optional "+", then decimal digits only, up to 2^64 - 1. A value that does
// not read is refused in the words of every other number option: only its overflow is out of range.
std::uint64_t parse_uint(const std::string& v, const Opt& o) {
  const std::size_t from = !v.empty() && v[0] == '+' ? 1 : 0;
  if (from == v.size()) bad_number(v, o, false);
  std::uint64_t n = 0;
  for (std::size_t i = from; i < v.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(v[i]))) bad_number(v, o, false);
  for (std::size_t i = from; i < v.size(); ++i) {
    const auto d = static_cast<std::uint64_t>(v[i] - '0');
    if (n > (UINT64_MAX - d) / 10) bad_number(v, o, true);
    n = n * 10 + d;
  }
  return n;
}

double parse_float(const std::string& v, const Opt& o) {
  if (o.decimal_float) {
    const auto d = read_decimal_float(v);
    if (!d) bad_number(v, o, false);
    return *d;
  }
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(v[0]))) bad_number(v, o, false);
  if (errno == ERANGE) bad_number(v, o, true);
  return d;
}

// Whether the word after a valued option is its value: always, except for an option that takes
// only a negative number from a word that begins with "-".
bool takes_next(const Opt& o, const std::string& next) {
  if (!o.negative_numbers_only || next.size() < 2 || next[0] != '-') return true;
  std::size_t i = 1, digits = 0;
  while (i < next.size() && std::isdigit(static_cast<unsigned char>(next[i]))) ++i, ++digits;
  if (i < next.size() && next[i] == '.')
    for (++i; i < next.size() && std::isdigit(static_cast<unsigned char>(next[i])); ++i) ++digits;
  return digits > 0 && i == next.size();
}

void assign(const Opt& o, const std::string& v) {
  struct Visitor {
    const Opt& o;
    const std::string& v;
    void operator()(bool* t) const { *t = true; }
    void operator()(std::string* t) const { *t = v; }
    void operator()(std::optional<std::string>* t) const { *t = v; }
    void operator()(std::int64_t* t) const { *t = parse_int(v, o); }
    void operator()(std::optional<std::int64_t>* t) const { *t = parse_int(v, o); }
    void operator()(std::int32_t* t) const {
      const std::int64_t n = parse_int(v, o);
      if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        bad_number(v, o, true);
      *t = static_cast<std::int32_t>(n);
    }
    void operator()(std::optional<std::uint64_t>* t) const { *t = parse_uint(v, o); }
    void operator()(double* t) const { *t = parse_float(v, o); }
    void operator()(std::vector<std::string>* t) const { t->push_back(v); }
  };
  std::visit(Visitor{o, v}, o.target);
}

// A switch given with an attached value ("--force=false", "-f=true").
void assign_switch(const Opt& o, const std::string& v) {
  if (o.refuses_value)
    throw UsageError{"unexpected value \"" + v + "\" for \"" + display_name(o) + "\" flag: it takes no value", false,
                     true};
  bool* const* t = std::get_if<bool*>(&o.target);
  // Any other value is refused as every option's value is, in the same words.
  if (!t || !*t || (v != "true" && v != "false")) bad_number(v, o, false);
  **t = v == "true";
}

void print_usage_error(const std::string& message) {
  std::cout << message << "\n" << std::flush;
  std::cerr << "Error: " << message << "\n";
}

std::string options_help(const std::vector<Opt>& opts) {
  std::string s;
  for (const auto& o : opts) {
    if (o.hidden) continue;
    std::string left = o.short_name ? "  -" + std::string(1, o.short_name) + ", " : "      ";
    left += "--" + o.long_name;
    if (!o.value_name.empty()) left += " <" + o.value_name + ">";
    if (!o.help.empty()) {
      if (left.size() < 38)
        left.resize(38, ' ');
      else
        left += "\n" + std::string(38, ' ');
    }
    s += left + o.help + "\n";
  }
  return s;
}

std::string root_help() {
  Globals g;
  std::string s =
      "molbench 0.3.0: the sequence toolkit for FASTA/Q files\n\n"
      "Usage: molbench [OPTIONS] <COMMAND>\n\nCommands:\n";
  for (const auto& c : command_table()) {
    std::string left = "  " + c.name;
    if (!c.about.empty()) left.resize(std::max<std::size_t>(left.size() + 2, 19), ' ');
    s += left + c.about + "\n";
  }
  auto opts = g.table;
  opts.push_back(g.root_out);
  opts.push_back(switch_opt('h', "help", nullptr, "Print help"));
  return s + "\nOptions:\n" + options_help(opts);
}

std::string command_help(const CommandInfo& info, Command& cmd) {
  Globals g;
  auto opts = cmd.options();
  opts.insert(opts.end(), g.table.begin(), g.table.end());
  opts.push_back(switch_opt('h', "help", nullptr, "Print help"));
  std::string args;
  if (const auto [name, help] = cmd.positional_help(); !help.empty()) {
    std::string left = "  [" + name + "]...";
    if (left.size() < 38)
      left.resize(38, ' ');
    else
      left += "\n" + std::string(38, ' ');
    args = "Arguments:\n" + left + help + "\n\n";
  }
  return (info.about.empty() ? "" : info.about + "\n\n") + "Usage: molbench " + info.name + " [OPTIONS] [ARGS]...\n\n" +
         args + "Options:\n" + options_help(opts);
}

// The short letters of the root and of every subcommand that exists.
std::string all_short_letters(const Globals& g) {
  std::string s = "ho";
  for (const auto& o : g.table)
    if (o.short_name) s.push_back(o.short_name);
  for (const auto& c : command_table()) {
    if (!c.make) continue;
    for (const auto& o : c.make()->options())
      if (o.short_name) s.push_back(o.short_name);
  }
  return s;
}

struct Parsed {
  Globals globals;
  const CommandInfo* info = nullptr;
  std::unique_ptr<Command> cmd;
  bool help = false;
};

void parse(const std::vector<std::string>& args, Parsed& p) {
  std::vector<Opt> cmd_opts;
  bool positional_only = false;

  auto find = [&](auto pred) -> const Opt* {
    for (const auto& o : p.globals.table)
      if (pred(o)) return &o;
    if (!p.cmd) return pred(p.globals.root_out) ? &p.globals.root_out : nullptr;
    for (const auto& o : cmd_opts)
      if (pred(o)) return &o;
    return nullptr;
  };
  auto needs_value = [&](const Opt& o) {
    if (o.short_name && std::find(args.begin(), args.end(), "-" + std::string(1, o.short_name)) != args.end())
      throw UsageError{"flag needs an argument: '" + std::string(1, o.short_name) + "' in -" +
                       std::string(1, o.short_name)};
    throw UsageError{"flag needs an argument: --" + o.long_name};
  };
  auto hyphen_word = [](const Opt& o, const std::string& next) {
    return o.refuses_hyphen_value && next.size() > 1 && next[0] == '-';
  };
  auto unknown_short = [&](const std::string& a) {
    const std::string letters = all_short_letters(p.globals);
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
      if (!p.cmd) {
        const std::string word = canonical_command(a);
        const auto& table = command_table();
        const auto it = std::find_if(table.begin(), table.end(), [&](const CommandInfo& c) { return c.name == word; });
        if (it == table.end() || !it->make) throw UsageError{"unknown command \"" + a + "\" for \"molbench\"", true};
        p.info = &*it;
        p.cmd = it->make();
        cmd_opts = p.cmd->options();
      } else {
        p.cmd->positional(a);
      }
      continue;
    }
    if (a == "--") {
      positional_only = true;
      continue;
    }
    // Help is given as soon as it is asked for, for the command read so far (the root's before the
    // subcommand word): what follows is not read.
    if (a == "-h" || a == "--help") {
      p.help = true;
      return;
    }
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const Opt* o = find([&](const Opt& x) { return x.long_name == name; });
      if (!o) throw UsageError{"unknown flag: " + a};
      if (o->value_name.empty()) {
        if (eq != std::string::npos)
          assign_switch(*o, a.substr(eq + 1));
        else
          assign(*o, "");
      } else if (eq != std::string::npos) {
        assign(*o, a.substr(eq + 1));
      } else {
        if (i + 1 >= args.size() || !takes_next(*o, args[i + 1]) || hyphen_word(*o, args[i + 1])) needs_value(*o);
        assign(*o, args[++i]);
      }
      continue;
    }
    // One or more short letters; a value option takes the rest of the word or the next argument.
    for (std::size_t j = 1; j < a.size(); ++j) {
      const char c = a[j];
      const Opt* o = find([&](const Opt& x) { return x.short_name == c; });
      if (!o) unknown_short(a);
      if (o->value_name.empty()) {
        if (j + 1 < a.size() && a[j + 1] == '=') {
          assign_switch(*o, a.substr(j + 2));
          break;
        }
        assign(*o, "");
        continue;
      }
      if (j + 1 < a.size()) {
        assign(*o, a.substr(a[j + 1] == '=' ? j + 2 : j + 1));
      } else {
        if (i + 1 >= args.size() || !takes_next(*o, args[i + 1]) || hyphen_word(*o, args[i + 1])) needs_value(*o);
        assign(*o, args[++i]);
      }
      break;
    }
  }
}

void print_error_line(const std::string& message) {
  std::fprintf(stderr, "\x1b[31m[ERRO]\x1b[0m %s\n", message.c_str());
}

}  // namespace

int run_cli(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cout << root_help();
    return 0;
  }
  Parsed p;
  try {
    parse(args, p);
  } catch (const UsageError& e) {
    if (e.parser_own) {
      std::cerr << "Error: " << e.message << "\n";
      return 255;
    }
    print_usage_error(e.message);
    if (e.unknown_command) std::cerr << "Run 'molbench --help' for usage.\n";
    return 255;
  }
  if (p.help || !p.cmd) {
    std::cout << (p.cmd ? command_help(*p.info, *p.cmd) : root_help());
    return 0;
  }
  try {
    config::install(Config::from_raw(p.globals.raw, p.cmd->validates_config()));
  } catch (const base::Error& e) {
    print_error_line(e.top());
    return 255;
  }
  try {
    reset_declared_files();
    declare_inputs(p.cmd->inputs);
    declare_inputs(option_inputs(p.cmd->options()));
    // The files a command writes one after another (the parts of a split, one file per input) take
    // their names together once it has succeeded: a command refused part way publishes none of
    // them, and leaves every earlier output as it was.
    // A folder a forced command empties keeps what it held until then, and a folder it made goes
    // again when the command fails (after the held outputs, which the folder may hold).
    OutputFolders folders;
    base::PublishedTogether outputs;
    p.cmd->run();
    outputs.publish();
    folders.published();
  } catch (const CommandExit& e) {
    // The command printed its own line; what it staged went with the guards above.
    std::fflush(stdout);
    return e.status;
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
