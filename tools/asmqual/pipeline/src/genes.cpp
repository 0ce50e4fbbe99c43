// Gene finding through the gene predictor found on PATH: its GFF output read back and the
// predicted genes counted into each assembly's report.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include "orvan/asmqual/names.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/asmqual/whole_file.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"

// Handed to posix_spawn below, so the predictor runs with this process's environment.
extern char** environ;

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;
using report::FieldList;
using report::FieldValue;

namespace {

// Compares plain characters, so the result depends neither on the locale nor on whether char is
// signed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The maximal run of non-blank characters starting at `at`, and the blank run after it.
struct Token {
  // When `next` equals `end`, no blank follows the token, which means that it closes the line;
  // match_gff relies on this to detect a missing column.
  std::size_t begin = 0, end = 0, next = 0;  // next: the first character after the blanks
};

// Gives nothing when `at` is past the end or on a blank, so callers must pass the `next` of the
// token before.
std::optional<Token> token_at(std::string_view line, std::size_t at) {
  if (at >= line.size() || is_space(line[at])) return std::nullopt;
  Token t{at, at, at};
  while (t.end < line.size() && !is_space(line[t.end])) ++t.end;
  t.next = t.end;
  while (t.next < line.size() && is_space(line[t.next])) ++t.next;
  return t;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects digits only, which match_gff has checked with all_digits. A number beyond the signed
// 64-bit range gives nothing instead of wrapping round.
std::optional<std::int64_t> to_i64(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    const int d = c - '0';
    if (v > (INT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The fields are views into the line that was matched, so they are valid only as long as its text;
// parse_gff copies what it keeps.
struct GffLine {
  std::string_view seqname, feature, start, end, attributes;
};

// Nine blank-separated columns: name, source, feature, start, end, score, a strand of "+", "-",
// "." or nothing, frame, and the attributes running to the end of the line.
std::optional<GffLine> match_gff(std::string_view line) {
  // The first six columns, name to score. Source and score must be present but their content is
  // not looked at.
  std::optional<Token> t[6];
  std::size_t at = 0;
  for (int k = 0; k < 6; ++k) {
    t[k] = token_at(line, at);
    if (!t[k] || t[k]->next == t[k]->end) return std::nullopt;  // each needs blanks after it
    at = t[k]->next;
  }
  auto text = [&](const Token& x) { return line.substr(x.begin, x.end - x.begin); };
  if (!all_digits(text(*t[3])) || !all_digits(text(*t[4]))) return std::nullopt;
  GffLine g{text(*t[0]), text(*t[2]), text(*t[3]), text(*t[4]), {}};
  // With a strand column: strand, frame, attributes.
  if (auto strand = token_at(line, at)) {
    const std::string_view s = text(*strand);
    if (s.size() == 1 && (s == "+" || s == "-" || s == ".") && strand->next > strand->end) {
      if (auto frame = token_at(line, strand->next); frame && frame->next > frame->end && frame->next < line.size()) {
        g.attributes = line.substr(frame->next);
        return g;
      }
    }
  }
  // Without one: two or more blanks after the score, then frame and attributes.
  if (t[5]->next - t[5]->end >= 2) {
    if (auto frame = token_at(line, at); frame && frame->next > frame->end && frame->next < line.size()) {
      g.attributes = line.substr(frame->next);
      return g;
    }
  }
  return std::nullopt;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The file type is checked as well, because a directory can pass the X_OK test too. stat follows
// symbolic links, so a link to a program is accepted.
bool is_executable_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Tries the folders in PATH order and returns the first match. An empty entry, as in
// "/bin::/usr/bin", stands for the current folder, following the shell's convention.
std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    const fs::path candidate = fs::path(std::string(dir)) / std::string(name);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

// Lines that don't have the nine columns are skipped without a message. The feature is compared
// without regard to case, except that "ANY", in capitals, accepts every feature.
std::vector<Gene> parse_gff(std::string_view text, std::string_view feature) {
  std::vector<Gene> genes;
  const bool any = feature == "ANY";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    const auto m = match_gff(line);
    if (!m) continue;
    if (!any && lower_ascii(m->feature) != lower_ascii(feature)) continue;
    Gene g;
    g.seq_name = correct_name(m->seqname, 1021);
    g.start = to_i64(m->start);
    g.end = to_i64(m->end);
    std::string_view attrs = m->attributes;
    while (true) {
      // Splits at ";" and then at the first "=", so a value may itself contain "=". Pieces without
      // "=" are ignored, such as the empty one after a closing ";". Keys are lowered but not
      // trimmed, and a repeated key keeps its last value.
      const std::size_t semi = attrs.find(';');
      const std::string_view piece = attrs.substr(0, semi);
      if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
        const std::string key = lower_ascii(piece.substr(0, eq));
        const std::string value(piece.substr(eq + 1));
        if (key == "id") g.id = value;
        if (key == "name") g.name = value;
        g.attributes[key] = value;
      }
      if (semi == std::string_view::npos) break;
      attrs.remove_prefix(semi + 1);
    }
    // Numbers run from 0 over the genes kept, so skipped lines leave no gaps.
    g.number = genes.size();
    genes.push_back(std::move(g));
  }
  return genes;
}

// `total` counts every gene, including those whose start or end did not fit a number; the
// threshold counts leave these out. Both ends belong to the gene, so 101 to 400 is 300 long and
// meets a threshold of 300.
GeneCounts count_predicted_genes(const std::vector<Gene>& genes, const std::vector<std::uint64_t>& thresholds) {
  GeneCounts c;
  c.total = genes.size();
  for (auto t : thresholds) {
    std::uint64_t n = 0;
    for (const auto& g : genes) {
      if (!g.start || !g.end) continue;
      // Lengths compared as signed numbers: a gene whose end is before its start counts for none.
      const __int128 len = static_cast<__int128>(*g.end) - *g.start + 1;
      if (len >= static_cast<__int128>(t)) ++n;
    }
    c.by_threshold.push_back(n);
  }
  return c;
}

// Each element reaches the program as one argument with no shell between, so paths with blanks
// need no quoting. The program comes first because it serves as argv[0].
std::vector<std::string> build_genecall_cmdline(const std::string& program, const std::string& input,
                                                const std::string& output) {
  return {program, "-i", input, "-o", output, "-f", "gff", "-p", "single", "-q"};
}

// Finds the predictor, runs it to its end, reads its output back, saves it as `gff` and counts the
// genes. Failures it detects are thrown as GeneCallError, which add_gene_finding_one turns into a
// skipped assembly.
GeneCounts run_genecall(const fs::path& contigs, const fs::path& gff, const std::vector<std::uint64_t>& thresholds) {
  std::optional<fs::path> program = find_on_path("genecall");
  if (!program) program = find_on_path(kSecondGenePredictor);
  if (!program) {
    throw GeneCallError(std::string("GeneCall binary not found.") + " Gene prediction needs 'genecall' or '" +
                        kSecondGenePredictor +
                        "' on PATH; genecall is built with this system (bin/genecall of the build folder).");
  }
  // The predictor writes its GFF into a scratch file of no name, which it is given as a descriptor
  // (/dev/fd/N); the run then writes the file itself among its outputs, so that it is published with
  // them (and a run that fails leaves the earlier one's).
  const int scratch = base::open_scratch_file(base::temp_folder());
  if (scratch < 0) throw GeneCallError("I/O: " + std::system_category().message(errno));
  // Closes the scratch file on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{scratch};
  // The two numbers must differ, since dup2 onto the same number makes no copy: a scratch file at
  // 3 is given to the child as 4, any other as 3.
  const int child_fd = scratch == 3 ? 4 : 3;  // a copy made by dup2 is inherited, the scratch is not
  const auto args = build_genecall_cmdline(program->string(), contigs.string(), "/dev/fd/" + std::to_string(child_fd));
  // These pointers lead into the strings of `args`, which must stay alive and unchanged until the
  // spawn; the closing null marks the end of the list.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, scratch, child_fd);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, which is why `rc` goes into the
  // message.
  const int rc = ::posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw GeneCallError("I/O: " + std::system_category().message(rc));
  int status = 0;
  // A signal can interrupt the wait, so EINTR tries again. The output is read only once the child
  // has ended, when it is complete.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw GeneCallError("I/O: " + std::system_category().message(errno));
  }
  int code = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Signal 9 gives 137, which is not 0 and so is treated as a failure like any other exit code.
    code = 128 + WTERMSIG(status);  // the shell's way of showing a signal as an exit code
  }
  if (code != 0) throw GeneCallError("GeneCall failed (exit code " + std::to_string(code) + ")");
  std::string text;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    // Reads at its own offset, because the descriptor shares its file position with the child's
    // copy, and that may have been moved by the child's writing.
    const ssize_t n = ::pread(scratch, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw GeneCallError("I/O: " + std::system_category().message(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  // The file is written before the UTF-8 check, so output that fails the check is still there to
  // look at, although no genes are counted from it.
  if (auto e = replace_whole_file(gff, text)) throw GeneCallError("I/O: " + e.message());
  if (!base::utf8::is_valid(text)) throw GeneCallError("I/O: stream did not contain valid UTF-8");
  return count_predicted_genes(parse_gff(text, "ANY"), thresholds);
}

// A failed prediction is reported on stderr and the assembly simply gets no gene rows. Failing to
// create the folder is a PipelineError instead and stops the stage.
void add_gene_finding_one(report::Report& report, const report::Fields& fields, const AsmqualConfig& config,
                          const fs::path& contigs, const std::string& label, const fs::path& output_dir) {
  const fs::path dir = output_dir / "predicted_genes";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw PipelineError::io(ec.message());
  GeneCounts counts;
  try {
    // The label becomes part of the file name, so labels must be unique and plain file names, as
    // assemblies_from_paths makes them; a shared label would overwrite another assembly's genes.
    counts = run_genecall(contigs, dir / (label + "_genecall_genes.gff"), config.gene_thresholds);
  } catch (const GeneCallError& e) {
    std::cerr << "Gene prediction skipped for " << label << ": " << e.what() << "\n";
    return;
  }
  report.add_field(fields, "# predicted genes (unique)", FieldValue::integer(static_cast<std::int64_t>(counts.total)));
  // One entry per gene threshold, in the order of config.gene_thresholds.
  FieldList list;
  for (auto n : counts.by_threshold) list.push_back(FieldValue::integer(static_cast<std::int64_t>(n)));
  report.add_field(fields, "# predicted genes (>= %d bp)", FieldValue::list(std::move(list)));
}

// Does nothing unless gene finding is switched on. Predictions run one after another, and each
// report is filled before the next is fetched from the store.
void add_gene_finding(report::ReportStore& store, const AsmqualConfig& config, const AssemblyList& assemblies,
                      const fs::path& output_dir) {
  if (!config.gene_finding) return;
  const report::Fields fields = store.fields();
  for (const auto& a : assemblies) {
    report::Report& rep = store.get_or_create(a.path, std::nullopt, a.label);
    add_gene_finding_one(rep, fields, config, a.path, a.label, output_dir);
  }
}

}  // namespace orvan::asmqual::pipeline
