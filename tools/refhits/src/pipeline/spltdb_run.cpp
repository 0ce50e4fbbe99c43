// The split-database run: the parts' k-mer stages as child processes, the merge of their part
// streams, assignment, assembly and the result files over the joint template numbering.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/refhits/align_stage.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "orvan/refhits/spltdb.hpp"
#include "orvan/refhits/template_results.hpp"
#include "orvan/refhits/variant_rows.hpp"
#include "orvan/refhits/vozarevo.hpp"

extern char** environ;

namespace orvan::refhits::spltdb {

namespace {

using base::Error;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string seconds_text(std::chrono::steady_clock::time_point since) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  return buf;
}

std::string last_component(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One database part: its length block, names and sequence file.
struct Part {
  std::string prefix;
  std::uint32_t offset = 0;                // where its block starts in the combined table
  std::vector<std::uint64_t> seq_offsets;  // byte offset of each template (1-based) in its ".seq.b"
};

// The names of a part's templates: its name file read up to its template count.
void read_part_names(const std::string& prefix, std::size_t templates, std::vector<std::string>& names) {
  const std::string path = prefix + ".name";
  std::ifstream in(held_file(path), std::ios::binary);
  if (!in) throw Error(errno_text(path));
  std::string line;
  std::size_t read = 0;
  for (; read < templates && std::getline(in, line); ++read) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!base::utf8::is_valid(line)) throw Error(path + ": line " + std::to_string(read + 1) + " is not valid UTF-8");
    names.push_back(line);
  }
  if (in.bad()) throw Error(errno_text(path));
  // Later names would otherwise shift onto the templates of the next part.
  if (read < templates) throw Error(template_name_absent(prefix, read + 1));
}

// A part's index numbers its templates 1 .. DB_size - 1 and its k-mer stage (a child) hands
// those numbers on: its length file must count as many, or they would land on another part's
// templates. An index that cannot be read is left to the child to report.
void check_part_index(const std::string& prefix, std::size_t lengths) {
  const std::string path = prefix + ".comp.b";
  std::ifstream in(held_file(path), std::ios::binary);
  std::uint32_t db_size = 0;
  if (!in.read(reinterpret_cast<char*>(&db_size), 4)) return;
  if (db_size != lengths + 1) throw Error(prefix + ": the length file and the index disagree");
}

bool reads_standard_input(const MappingOptions& o) {
  if (o.single_end_files.empty() && o.paired_end_files.empty() && o.interleaved_files.empty()) return true;
  for (const auto* list : {&o.single_end_files, &o.interleaved_files})
    for (const auto& f : *list)
      if (f == "--") return true;
  return false;
}

// The k-mer stages of the parts, one child process each, writing the part streams. Whatever is
// left when the run ends (children still running, part stream files) is stopped and removed.
class Producers {
 public:
  explicit Producers(std::size_t parts) : children_(parts) {}
  Producers(const Producers&) = delete;
  Producers& operator=(const Producers&) = delete;
  ~Producers() {
    for (auto& c : children_)
      if (c.pid > 0 && !c.reaped) {
        ::kill(c.pid, SIGTERM);
        int status = 0;
        while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
      }
    for (auto& c : children_)
      if (!c.stream_path.empty()) ::unlink(c.stream_path.c_str());
  }

  // Starts part `i`'s stage with `argv`, its standard output to a new part stream file named
  // after `stream_name` (a unique suffix added, so that no other run's stream is ever overwritten),
  // its standard input from `input_fd` and its standard error kept aside.
  void start(std::size_t i, const std::string& program, const std::vector<std::string>& argv,
             const std::string& stream_name, int input_fd, const std::string& database,
             const std::filesystem::path& scratch) {
    Child& c = children_[i];
    c.database = database;
    std::string path = stream_name + ".XXXXXX";
    const int out = ::mkostemp(path.data(), O_CLOEXEC);
    if (out < 0) throw Error(errno_text(stream_name));
    c.stream_path = path;
    c.err = scratch_file(scratch);
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const char* file = program.c_str();
    const int err_fd = ::fileno(c.err.get());
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      ::close(out);
      throw Error(errno_text("pipe"));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls from here to the exec. The stage ends with the run however
      // the run ends, even killed.
      int failure = 0;
      if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
      if (::dup2(input_fd, 0) >= 0 && ::dup2(out, 1) >= 0 && ::dup2(err_fd, 2) >= 0)
        ::execve(file, cargv.data(), environ);
      failure = errno;
      if (::write(report[1], &failure, sizeof failure) < 0) ::_exit(127);
      ::_exit(127);
    }
    ::close(out);
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      throw Error(errno_text("fork"));
    }
    c.pid = pid;
    // The exec closes the report pipe; an error number on it means the exec failed.
    int failure = 0;
    ssize_t got;
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      c.reaped = true;
      c.status = status;
      throw Error(program + ": " + std::strerror(failure));
    }
  }

  // True while part `i`'s stage runs; throws when it has failed.
  bool running(std::size_t i) {
    Child& c = children_[i];
    if (c.reaped) return check(c), false;
    int status = 0;
    const pid_t r = ::waitpid(c.pid, &status, WNOHANG);
    if (r == 0) return true;
    if (r < 0 && errno == EINTR) return true;
    if (r < 0) throw Error(errno_text("waiting for the k-mer stage of " + c.database));
    c.reaped = true;
    c.status = status;
    check(c);
    return false;
  }

  const std::string& stream_path(std::size_t i) const { return children_[i].stream_path; }
  void unlink_stream(std::size_t i) {
    ::unlink(children_[i].stream_path.c_str());
    children_[i].stream_path.clear();
  }

  // Waits for every stage to end; throws at the first that failed.
  void finish() {
    for (auto& c : children_) {
      if (c.reaped) {
        check(c);
        continue;
      }
      int status = 0;
      pid_t r;
      while ((r = ::waitpid(c.pid, &status, 0)) < 0 && errno == EINTR) {
      }
      if (r < 0) throw Error(errno_text("waiting for the k-mer stage of " + c.database));
      c.reaped = true;
      c.status = status;
      check(c);
    }
  }

 private:
  struct Child {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    std::string database, stream_path;
    vozarevo::File err;
  };

  // A failed stage's error carries the last lines of its own messages.
  static void check(Child& c) {
    if (WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) return;
    std::string text;
    if (c.err) {
      std::fflush(c.err.get());
      std::rewind(c.err.get());
      char buf[4096];
      std::size_t n;
      std::string all;
      while ((n = std::fread(buf, 1, sizeof buf, c.err.get())) > 0) all.append(buf, n);
      // Its progress lines ("#") say nothing of the failure.
      std::istringstream lines(all);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') text += line + '\n';
      if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    const std::string how = WIFEXITED(c.status) ? "exit status " + std::to_string(WEXITSTATUS(c.status))
                                                : "signal " + std::to_string(WTERMSIG(c.status));
    throw Error("the k-mer stage of database " + c.database + " failed (" + how + ")" +
                (text.empty() ? std::string() : ": " + text));
  }

  std::vector<Child> children_;
};

// The arguments of part `db`'s stage: the run's own words without its databases, then that
// database alone in the split-stream mode on one thread.
std::vector<std::string> stage_arguments(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& db, bool keep_qc) {
  std::vector<std::string> out{program};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-t_db") {
      while (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) ++i;
      continue;
    }
    // One part alone writes the quality document of the queries.
    if (args[i] == "-qc" && !keep_qc) continue;
    out.push_back(args[i]);
  }
  for (const char* w : {"-t_db"}) out.emplace_back(w);
  out.push_back(db);
  for (const char* w : {"-s2", "-spltDB", "-t", "1"}) out.emplace_back(w);
  return out;
}

std::string local_date() {
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

}  // namespace

std::string own_program_path(const std::string& fallback) {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return fallback;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string mapstat_header(const std::vector<std::string>& databases, const std::vector<std::string>& args,
                           const std::string& date) {
  std::string out = "## method\tREFHITS\n## version\t" + std::string(kRefhitsVersion) + "\n## databases\t";
  for (std::size_t i = 0; i < databases.size(); ++i) out += (i ? ", " : "") + last_component(databases[i]);
  out += "\n## date\t" + date + "\n## command\t";
  for (std::size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + args[i];
  return out + "\n";
}

Summary run(const MappingOptions& o, const std::vector<std::string>& args, const std::string& program,
            std::ostream& err) {
  const auto& dbs = o.template_dbs;
  if (dbs.size() < 2) throw Error("run_spltdb demande au moins deux bases (refhits:1300)");
  for (const auto& db : dbs) check_index_digests(database_files(db));
  // Found before any work, so that a folder that cannot be used is refused first.
  const std::filesystem::path scratch = scratch_folder(o);

  // The parts' lengths and names under one numbering.
  std::vector<Part> parts(dbs.size());
  std::vector<std::uint32_t> lengths;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < dbs.size(); ++i) {
    Part& p = parts[i];
    p.prefix = dbs[i];
    auto [entry0, part_lengths] = read_length_file(p.prefix);
    check_packed_templates(p.prefix, part_lengths);
    check_part_index(p.prefix, part_lengths.size());
    p.offset = static_cast<std::uint32_t>(lengths.size());
    if (i > 0) names.emplace_back();  // the slot of the part's entry 0
    read_part_names(p.prefix, part_lengths.size(), names);
    lengths.push_back(entry0);
    lengths.insert(lengths.end(), part_lengths.begin(), part_lengths.end());
    p.seq_offsets.assign(part_lengths.size() + 1, 0);
    std::uint64_t at = 0;
    for (std::size_t t = 0; t < part_lengths.size(); ++t) {
      p.seq_offsets[t + 1] = at;
      at += 8 * (std::uint64_t{part_lengths[t]} / 32 + 1);
    }
  }
  const auto T = static_cast<std::uint32_t>(lengths.size());
  std::vector<std::uint32_t> offsets;
  for (const auto& p : parts) offsets.push_back(p.offset);
  offsets.push_back(T);
  if (o.kmer_size == 0) check_kmer_entry(dbs[0], lengths[0]);
  std::uint32_t k = o.kmer_size != 0 ? static_cast<std::uint32_t>(o.kmer_size) : lengths[0];
  if (k < 4 || k > 32) k = 16;

  // The parts' k-mer stages, each writing its part stream.
  Producers producers(parts.size());
  vozarevo::File queries;
  if (reads_standard_input(o)) {
    if (const base::SpecialFile kind = base::special_file("-"); kind == base::SpecialFile::closed)
      throw Error("the standard input (--) is " + base::refused_input_reason(kind, base::InputReads::once));
    // Every stage reads the queries: standard input is kept whole for all of them.
    queries = scratch_file(scratch);
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
      if (std::fwrite(buf, 1, n, queries.get()) != n) throw Error(errno_text("copy of the standard input"));
    if (std::ferror(stdin)) throw Error(errno_text("standard input"));
    if (std::fflush(queries.get()) != 0) throw Error(errno_text("copy of the standard input"));
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    int input = -1;
    if (queries) {
      // Each stage reads the copy from its start through its own descriptor.
      input = ::open(("/proc/self/fd/" + std::to_string(::fileno(queries.get()))).c_str(), O_RDONLY | O_CLOEXEC);
    } else {
      input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (input < 0) throw Error(errno_text("input of the k-mer stage"));
    try {
      producers.start(i, program, stage_arguments(program, args, dbs[i], i == 0),
                      o.output_prefix + "." + std::to_string(i), input, dbs[i], scratch);
    } catch (...) {
      ::close(input);
      throw;
    }
    ::close(input);
  }
  queries.reset();

  std::vector<SpltdbStream> streams;
  streams.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::FILE* f = open_part_stream(producers.stream_path(i));
    // Open at both ends, the stream needs no name: none is left behind, whatever ends the run.
    producers.unlink_stream(i);
    streams.emplace_back(f, std::chrono::hours(1), [&producers, i] { return producers.running(i); });
  }
  for (auto& stream : streams) stream.open();

  err << "# Collecting k-mer scores.\n";
  const auto collecting = std::chrono::steady_clock::now();
  auto raw = scratch_file(scratch);
  std::string frag;
  MergeSettings ms;
  ms.part_offsets = offsets;
  ms.lengths = &lengths;
  ms.kmer_size = k;
  ms.verbose = o.verbose;
  MergeOutputs mo;
  mo.fragment_file = raw.get();
  mo.frag_lines = o.no_frag_file ? nullptr : &frag;
  mo.all_hit.assign(std::size_t{T} + 1, 0);
  mo.unique_hit.assign(std::size_t{T} + 1, 0);
  mo.progress = &err;
  const MergeSummary merged =
      base::with_context("merge of the part streams", [&] { return merge_part_streams(streams, ms, mo); });
  streams.clear();
  producers.finish();

  std::string mapstat;
  if (o.extra_features != 0)
    mapstat = mapstat_header(dbs, args, local_date()) + "## fragmentCount\t" + std::to_string(merged.closing_count) +
              "\n# refSequence\treadCount\tfragmentCount\tmapScoreSum\trefCoveredPositions\trefConsensusSum\t"
              "bpTotal\tdepthVariance\tnucHighDepthVariance\tdepthMax\tsnpSum\tinsertSum\tdeletionSum\t"
              "readCountAln\tfragmentCountAln\n";
  const std::uint8_t end_mark[4] = {0, 0, 0, 0};
  if (std::fwrite(end_mark, 1, 4, raw.get()) != 4 || std::fflush(raw.get()) != 0)
    throw Error(errno_text("fragment file"));
  std::rewind(raw.get());
  err << "#\n# Time for score collecting:\t" << seconds_text(collecting) << " s.\n"
      << "#\n# Sort, output and select k-mer alignments.\n";

  // Assignment of every fragment to one template.
  const auto sorting = std::chrono::steady_clock::now();
  const vozarevo::Settings vz = vozarevo_settings_of(o);
  vozarevo::Tallies tallies(T);
  std::vector<vozarevo::File> batches;
  vozarevo::run(raw.get(), T, vz, mo.all_hit, mo.unique_hit, lengths, tallies, batches,
                [&] { return scratch_file(scratch); });
  raw.reset();
  err << "# Total time for sorting and outputting REFHITS alignment\t" << seconds_text(sorting) << " s.\n"
      << "#\n# Doing local assemblies of found templates, and output results\n";
  const auto assembling = std::chrono::steady_clock::now();

  for (const auto& p : parts) {
    struct stat st {};
    const std::string path = p.prefix + ".seq.b";
    if (::stat(path.c_str(), &st) != 0) throw Error(errno_text(path));
  }
  auto part_of = [&](std::uint32_t g) {
    std::size_t i = std::upper_bound(offsets.begin(), offsets.end() - 1, g) - offsets.begin() - 1;
    return i;
  };
  Summary summary{T, k, 0};

  // Per-template results over the joint numbering; a part's entry 0 is no template.
  ResultTexts texts;
  texts.res = kResultHeader;
  if (o.tsv_flag != 0) texts.tsv = tsv_header(o.tsv_flag);
  if (o.vcf_mode != 0) texts.vcf = vcf_header(std::nullopt);
  texts.mapstat = std::move(mapstat);
  texts.frag = std::move(frag);
  if (o.sam_mode != 0) {
    texts.sam = "@HD\tVN:1.6\tGO:reference\n@PG\tID:REFHITS\tPN:refhits\tVN:" + std::string(kRefhitsVersion) + "\n";
    for (std::uint32_t j = 1; j < T; ++j)
      if (std::find(offsets.begin() + 1, offsets.end() - 1, j) == offsets.end() - 1)
        texts.sam += "@SQ\tSN:" + names[j - 1] + "\tLN:" + std::to_string(lengths[j]) + "\n";
  }
  std::vector<std::shared_ptr<const align::HashMapCci>> slots(T);
  TemplateWalk walk;
  walk.options = &o;
  walk.n = T;
  walk.lengths = &lengths;
  walk.names = &names;
  walk.tallies = &tallies;
  walk.batches = &batches;
  walk.template_index = [&](std::uint32_t g) -> const align::HashMapCci& {
    if (!slots[g]) {
      const std::size_t i = part_of(g);
      slots[g] = stage::load_template_index(parts[i].prefix + ".seq.b", parts[i].seq_offsets[g - parts[i].offset],
                                            static_cast<std::int32_t>(lengths[g]), k);
    }
    if (!slots[g]) throw Error("template index loaded");
    return *slots[g];
  };
  walk.split_db = true;
  walk.part_starts.assign(offsets.begin() + 1, offsets.end() - 1);
  // Unlike the standard run, "-na" alone leaves out the consensus too.
  walk.want_fsa = (o.suppressed_outputs & 1) == 0;
  walk.want_aln = o.suppressed_outputs == 0;
  walk.sam_out = stdout;
  ResultStream files;
  open_result_files(o, walk, files);
  walk.results = &files;
  // The threads that assemble the templates, started once for the whole walk.
  std::optional<base::ThreadPool> pool;
  if (o.threads > 1) pool.emplace(static_cast<int>(o.threads));
  walk.pool = pool ? &*pool : nullptr;
  write_template_results(walk, texts, err);
  for (std::uint32_t j = 1; j < T; ++j) summary.scored_templates += tallies.assigned[j] != 0 ? 1 : 0;

  // The result files take their final names together once all are whole.
  // No read is aligned before assignment here, so the all-mappings file has no line.
  std::string no_mappings;
  write_result_files(o, walk, texts, no_mappings, files);
  if (o.sam_mode != 0 && std::fflush(stdout) != 0) throw Error(errno_text("standard output"));
  err << "# Total time used for local assembly: " << seconds_text(assembling) << " s.\n#\n# Closing files\n";
  return summary;
}

}  // namespace orvan::refhits::spltdb
