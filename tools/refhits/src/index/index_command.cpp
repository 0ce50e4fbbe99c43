#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/decon.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/make_db.hpp"

namespace orvan::refhits {

namespace {

ExitError option_error(const std::string& message) { return ExitError(message + "\n", 1); }

std::string build_help() {
  struct Row {
    const char* opt;
    const char* desc;
    int tabs;
    const char* def;
  };
  static const Row rows[] = {
      {"-i", "Input/query file name (STDIN: \"--\")", 1, "None"},
      {"-o", "Output file", 4, "Input/template file"},
      {"-batch", "Batch input file", 0, nullptr},
      {"-deCon", "File with contamination (STDIN: \"--\")", 1, "None/False"},
      {"-batchD", "Batch decon file", 0, nullptr},
      {"-t_db", "Add to existing DB", 3, "None/False"},
      {"-k", "Kmersize", 4, "16"},
      {"-m", "Minimizer size", 4, "16/False"},
      {"-hc", "Homopolymer compression", 4, "False"},
      {"-c", "Templates are open reading frames", 0, nullptr},
      {"-C", "Templates are CDSs", 0, nullptr},
      {"-ML", "Minimum length of templates", 2, "kmersize (16)"},
      {"-CS", "Start Chain size", 3, "1 M"},
      {"-ME", "Mega DB", 5, "False"},
      {"-NI", "Do not dump *.index.b", 3, "False"},
      {"-Sparse", "Make Sparse DB ('-' for no prefix)", 1, "None/False"},
      {"-ht", "Homology template", 3, "1.0"},
      {"-hq", "Homology query", 4, "1.0"},
      {"-and", "Both homolgy thresholds", 0, nullptr},
      {"-nbp", "No bias print", 4, "False"},
      {"-v", "Version", 0, nullptr},
      {"-h", "Shows this help message", 0, nullptr},
  };
  std::string s =
      "# refhits_index creates the databases needed to run REFHITS, from a list of fasta files given.\n"
      "# Options are:\t\tDesc:\t\t\t\t\tDefault:\n#\n";
  for (const Row& r : rows) {
    s += std::string("#\t") + r.opt + "\t\t" + r.desc;
    if (r.def) s += std::string(static_cast<std::size_t>(r.tabs), '\t') + r.def;
    s += '\n';
    if (std::strcmp(r.opt, "-and") == 0) s += "#\t\t\thas to be reached\t\t\tor\n";
  }
  s += "#\n";
  return s;
}

// Template or contamination files of a batch file, one a line.
void read_batch(const std::string& path, std::vector<std::string>& into) {
  auto f = open_with_mode(path, "rb");
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) text.append(buf, n);
  if (std::ferror(f.get())) throw base::Error(path + ": read failed: " + std::strerror(errno));
  // A zeroed or binary file is no list of file names: its lines would be names of nothing, or
  // none at all once its NUL bytes are trimmed as blanks.
  if (const std::size_t at = base::binary_byte(text); at != std::string::npos)
    throw base::Error(path + ": " + base::binary_byte_text(static_cast<unsigned char>(text[at])) +
                      " (not a list of file names)");
  // Lines end as in every text file the system reads: at an LF, and in a file with old Mac line
  // ends (no LF at all in its first bytes) at a lone CR too, so such a list names its files.
  base::TextLines lines(text);
  for (std::string_view line; lines.next(line);) {
    while (!line.empty() && std::strchr(" \t\n\f\r", line.back()) != nullptr) line.remove_suffix(1);
    if (!line.empty()) into.push_back(base::utf8::decode_lossy(line));
  }
}

std::uint32_t kmer_size(const std::string& text) {
  std::uint32_t v = parse_u32_arg(text, "# Invalid kmersize parsed");
  if (v == 0) {
    std::fputs("# Invalid kmersize parsed, using default\n", stderr);
    return 16;
  }
  if (v > 31) throw option_error("# Invalid kmersize parsed, max size is 31");
  return v;
}

double homology(const std::string& text, const char* opt) {
  double v = parse_f64_arg(text, std::string("Invalid argument at \"") + opt + "\".");
  if (v < 0) {
    std::fputs("Invalid -hq\n", stderr);
    return 1.0;
  }
  return v;
}

int prefix_code(char c) {
  switch (c | 0x20) {
    case 'a':
    case 'd':
    case 'm':
    case 'r':
      return 0;
    case 'b':
    case 'c':
    case 'y':
      return 1;
    case 'g':
    case 'k':
    case 's':
    case 'v':
      return 2;
    case 'h':
    case 't':
    case 'u':
    case 'w':
      return 3;
    default:
      return -1;
  }
}

}  // namespace

const std::string& index_help_text() {
  static const std::string text = build_help();
  return text;
}

double parse_f64_arg(const std::string& text, const std::string& message) {
  if (text.find('\0') != std::string::npos) throw option_error(message);
  if (text.empty()) return 0.0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) throw option_error(message);
  return v;
}

std::uint32_t parse_u32_arg(const std::string& text, const std::string& message) {
  if (text.find('\0') != std::string::npos) throw option_error(message);
  if (text.empty()) return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size()) throw option_error(message);
  return static_cast<std::uint32_t>(v);
}

IndexCommand parse_index_words(const std::vector<std::string>& words) {
  const std::string& help = index_help_text();
  if (words.empty()) throw ExitError("# Too few arguments handed.\n" + help, 255);
  IndexCommand cmd;
  IndexOptions& o = cmd.opts;
  std::vector<std::string>& templates = cmd.templates;
  std::vector<std::string>& decon = cmd.decon;
  std::optional<std::string> out;
  bool minimizer = false;
  std::vector<std::string> template_lists, decon_lists;  // the batch files of each kind
  const std::size_t n = words.size();
  // Files after -i or -deCon: up to a word that starts with a hyphen and is not "--".
  auto take_files = [&](std::size_t& i, std::vector<std::string>& into) {
    while (i + 1 < n && (words[i + 1].empty() || words[i + 1][0] != '-' || words[i + 1] == "--"))
      into.push_back(words[++i]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& w = words[i];
    const bool has_value = i + 1 < n;
    if (w == "-i") {
      take_files(i, templates);
    } else if (w == "-o") {
      if (has_value) out = words[++i];
    } else if (w == "-batch") {
      if (has_value) {
        cmd.lists.push_back(words[++i]);
        template_lists.push_back(words[i]);
        read_batch(cmd.lists.back(), templates);
      }
    } else if (w == "-deCon") {
      take_files(i, decon);
      if (decon.empty()) throw option_error("No deCon file specified.");
    } else if (w == "-batchD") {
      if (has_value) {
        cmd.lists.push_back(words[++i]);
        decon_lists.push_back(words[i]);
        read_batch(cmd.lists.back(), decon);
      }
    } else if (w == "-t_db") {
      if (has_value) {
        o.t_db = words[++i];
        o.add_to_db = true;
      }
    } else if (w == "-k") {
      if (has_value) o.kmersize = o.kmerindex = kmer_size(words[++i]);
    } else if (w == "-k_t") {
      if (has_value) o.kmersize = kmer_size(words[++i]);
    } else if (w == "-k_i") {
      if (has_value) o.kmerindex = kmer_size(words[++i]);
    } else if (w == "-m") {
      if (!has_value) throw option_error("# Missing minimizer size");
      std::uint32_t v = parse_u32_arg(words[++i], "# Invalid minimizer size parsed");
      if (v == 0) throw option_error("# Invalid minimizer size parsed");
      o.mlen = std::min<std::uint32_t>(v, 30);
      o.flag |= 2;
      minimizer = true;
    } else if (w == "-hc") {
      o.flag |= 1;
    } else if (w == "-c") {
      o.orf_mode = 1;
    } else if (w == "-C") {
      o.orf_mode = 2;
    } else if (w == "-ML") {
      if (!has_value) continue;
      std::uint32_t v = parse_u32_arg(words[++i], "# Invalid minimum length parsed");
      if (static_cast<std::int32_t>(v) <= 0) {
        std::fputs("# Invalid minimum length parsed, using default\n", stderr);
        v = 0;
      }
      o.min_len = v;
    } else if (w == "-CS") {
      if (!has_value) continue;
      double v = parse_f64_arg(words[++i], "# Invalid start size parsed");
      std::uint64_t size = 0;
      if (v > 0) {
        double e = std::ceil(std::log2(v));
        // A start size beyond 2^43 units does not fit the 64-bit count.
        if (!(e <= 43)) throw option_error("# Invalid start size parsed");
        size = static_cast<std::uint64_t>(std::pow(2.0, e) + 0.5) << 20;
      }
      if (size == 0)
        std::fputs("# Invalid Chain Size parsed, using default\n", stderr);
      else
        o.chain_size = size;
    } else if (w == "-ME") {
      o.full_table = true;
    } else if (w == "-NI") {
    } else if (w == "-Sparse") {
      if (!has_value || words[i + 1] == "-") {
        if (has_value) ++i;
        o.prefix_len = 0;
        o.prefix = 1;
        continue;
      }
      const std::string& p = words[++i];
      if (p.empty() || p.size() > 32) throw option_error("Invalid prefix.");
      std::uint64_t code = 0;
      for (char c : p) {
        int x = prefix_code(c);
        if (x < 0) throw option_error("Invalid prefix.");
        code = (code << 2) | static_cast<std::uint64_t>(x);
      }
      o.prefix_len = p.size();
      o.prefix = code;
    } else if (w == "-ht") {
      if (has_value) o.hom_template = homology(words[++i], "-ht");
    } else if (w == "-hq") {
      if (has_value) o.hom_query = homology(words[++i], "-hq");
    } else if (w == "-and") {
      o.both_thresholds = true;
    } else if (w == "-nbp") {
      o.no_bias_print = true;
    } else if (w == "-v") {
      std::printf("%s\n", kIndexVersion);
      cmd.finished = true;
      return cmd;
    } else if (w == "-h") {
      std::fputs(help.c_str(), stdout);
      cmd.finished = true;
      return cmd;
    } else {
      throw ExitError("# Invalid option:\t" + w + "\n# Printing help message:\n" + help, 1);
    }
  }
  // A batch file that names no file, where no other option gave files of its kind, is named: the
  // run would otherwise index nothing, or leave out the decontamination it was asked for.
  for (const auto& [lists, files] : {std::pair{&template_lists, &templates}, std::pair{&decon_lists, &decon}})
    if (!lists->empty() && files->empty())
      throw option_error(lists->front() + ": no file named in this batch file" +
                         (lists->size() > 1 ? " (nor in the other batch files given with it)" : ""));
  if (templates.empty() && decon.empty()) throw ExitError("No inputfiles defined.\n" + help, 255);
  if (templates.empty() && !o.t_db) {
    std::fputs("Nothing to update.\n", stderr);
    cmd.finished = true;
    return cmd;
  }
  cmd.out = out ? *out : (!o.t_db ? templates.front() : *o.t_db);
  if (!minimizer) o.mlen = o.kmersize;
  // The minimizer is chosen inside each k-mer window, so it cannot be longer than the window.
  if (minimizer && !o.t_db && o.mlen > o.kmersize)
    throw option_error("Minimizer size cannot be smaller than kmersize.");
  return cmd;
}

namespace {

constexpr const char* kDatabaseFiles[] = {".comp.b", ".length.b", ".name", ".seq.b"};

// Whether two prefixes name one database: the same name, or every file of it the same file.
bool same_database(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) return true;
  for (const char* suffix : kDatabaseFiles) {
    struct stat x {
    }, y{};
    if (::stat((a + suffix).c_str(), &x) != 0 || ::stat((b + suffix).c_str(), &y) != 0 || x.st_dev != y.st_dev ||
        x.st_ino != y.st_ino)
      return false;
  }
  return true;
}

// The files the command writes, checked before anything is read against every file it reads (the
// batch files, the database added to, the database a decontamination reads) and against each
// other. Adding to a database under its own name replaces its files, as intended.
void refuse_index_outputs(const IndexCommand& cmd) {
  std::vector<std::filesystem::path> inputs(cmd.lists.begin(), cmd.lists.end()), outputs;
  // Each file with its digest record.
  auto add = [](std::vector<std::filesystem::path>& to, const std::string& file) {
    to.emplace_back(file);
    to.emplace_back(digest_record_of(file));
  };
  if (!cmd.templates.empty()) {
    for (const char* suffix : kDatabaseFiles) add(outputs, cmd.out + suffix);
    if (cmd.opts.t_db && !same_database(*cmd.opts.t_db, cmd.out)) {
      for (const char* suffix : {".comp.b", ".decon.comp.b", ".length.b", ".name", ".seq.b"})
        add(inputs, *cmd.opts.t_db + suffix);
      inputs.emplace_back(set_record_of(*cmd.opts.t_db));
      inputs.emplace_back(set_record_of(*cmd.opts.t_db, true));
    }
  } else {
    for (const char* suffix : kDatabaseFiles) add(inputs, cmd.out + suffix);
  }
  // The records of the whole set, which every writer of the database makes anew.
  if (!cmd.decon.empty()) {
    add(outputs, cmd.out + ".decon.comp.b");
    outputs.emplace_back(set_record_of(cmd.out, true));
  }
  if (!cmd.templates.empty()) outputs.emplace_back(set_record_of(cmd.out));
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs(outputs);
}

}  // namespace

int index_run(const std::vector<std::string>& words) {
  IndexCommand cmd = parse_index_words(words);
  if (cmd.finished) return 0;
  // The index's files are named from its prefix: none may be a sequence file it reads.
  std::vector<std::string> inputs = cmd.templates;
  inputs.insert(inputs.end(), cmd.decon.begin(), cmd.decon.end());
  refuse_prefix_outputs_over_inputs(
      inputs, cmd.out,
      {".name", ".seq.b", ".length.b", ".comp.b", ".b", ".decon.comp.b", ".decon.b", ".name.sha256", ".seq.b.sha256",
       ".length.b.sha256", ".comp.b.sha256", ".decon.comp.b.sha256", kSetRecordSuffix, kDeconSetRecordSuffix});
  refuse_index_outputs(cmd);
  // Held from before the database is read to after its switch: another command writing it waits
  // (a switch it left killed is settled first). The database added to is held for reading while
  // it is read.
  const DatabaseWriting writing(cmd.out, stderr);
  if (!cmd.templates.empty()) {
    make_db(cmd.templates, cmd.out, cmd.opts, cmd.decon);
  } else if (!cmd.decon.empty()) {
    std::fprintf(stderr, "# Loading database: %s\n", cmd.out.c_str());
    decon_db(cmd.out, cmd.decon);
  }
  return 0;
}

}  // namespace orvan::refhits
