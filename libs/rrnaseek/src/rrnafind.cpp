#include "orvan/rrnaseek/rrnafind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/nucleotide_search.hpp"
#include "table.hpp"

namespace orvan::rrnafind {
namespace fs = std::filesystem;

std::optional<Kingdom> Kingdom::parse(std::string_view word) {
  if (word.empty()) return std::nullopt;
  char c = word.front();
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  switch (c) {
    case 'b':
      return Kingdom(Bac);
    case 'a':
      return Kingdom(Arc);
    case 'e':
      return Kingdom(Euk);
    case 'm':
      return Kingdom(Mito);
    default:
      return std::nullopt;
  }
}

std::string_view Kingdom::word() const {
  switch (value_) {
    case Bac:
      return "bac";
    case Arc:
      return "arc";
    case Euk:
      return "euk";
    case Mito:
      return "mito";
  }
  return "bac";
}

std::string_view Kingdom::hmm_file() const {
  switch (value_) {
    case Bac:
      return "bac.hmm";
    case Arc:
      return "arc.hmm";
    case Euk:
      return "euk.hmm";
    case Mito:
      return "mito.hmm";
  }
  return "bac.hmm";
}

std::optional<fs::path> find_hmm_db(Kingdom kingdom, const std::optional<fs::path>& folder) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return find_hmm_db(kingdom, folder, ec ? fs::path() : exe.parent_path());
}

std::optional<fs::path> find_hmm_db(Kingdom kingdom, const std::optional<fs::path>& folder,
                                    const fs::path& program_folder) {
  const std::string file(kingdom.hmm_file());
  std::vector<fs::path> candidates;
  if (folder) candidates.push_back(*folder / file);
  for (const char* dir : {"./db/", "../db/"}) candidates.push_back(fs::path(std::string(dir) + file));
  // The install the program runs from, beside its bin folder: a bundle keeps the profiles in
  // databases/rrnaseek (its databases' folder), the engine's local layout in share/rrnaseek.
  if (!program_folder.empty()) {
    const fs::path root = program_folder.parent_path();
    candidates.push_back(root / "databases" / "rrnaseek" / file);
    candidates.push_back(root / "share" / "rrnaseek" / file);
  }
  for (const char* dir : {"/usr/local/share/rrnaseek/db/", "/usr/share/rrnaseek/db/"}) {
    candidates.push_back(fs::path(std::string(dir) + file));
  }
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && !ec) return candidate;
  }
  return std::nullopt;
}

namespace {

// The table lives in a folder of its own, made afresh with owner-only rights, so that nobody
// else can place a link or a file where the search writes.
fs::path make_private_folder() {
  const fs::path root = base::temp_folder();
  std::string pattern = (root / "rrnaseek-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw base::Error("nprofeng lib call failed: cannot make a temporary folder in " + root.string() + ": " +
                      std::strerror(errno));
  }
  return pattern;
}

std::string read_table_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw base::Error("read tblout " + path.string() + ": " + std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw base::Error("read tblout " + path.string() + ": " + std::strerror(errno));
  std::string text = ss.str();
  if (!base::utf8::is_valid(text)) {
    throw base::Error("read tblout " + path.string() + ": stream did not contain valid UTF-8");
  }
  return text;
}

}  // namespace

namespace {

profile::NprofengArgs search_args(const fs::path& hmm, const std::string& fasta_path, std::uint32_t threads,
                                  const fs::path& table) {
  profile::NprofengArgs args;
  args.hmmfile = hmm;
  args.seqdb = fasta_path;
  args.output = fs::path("NUL");
  args.tblout = table;
  args.textw = 120;
  args.e_value = 1e-6;
  args.inc_e = 0.01;
  args.cpu = threads > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(threads);
  args.w_length = 3878;
  args.noali = false;
  args.notextw = false;
  args.acc = false;
  args.top_strand_only = false;  // both strands of every target
  args.scratch_table = true;     // read back and removed once the search is done
  args.no_envelope_rescoring = true;
  return args;
}

void search(const profile::NprofengArgs& args) {
  try {
    profile::nprofeng_run(args);
  } catch (const base::Error& e) {
    throw base::Error("nprofeng lib call failed: " + e.chain());
  } catch (const std::exception& e) {
    throw base::Error("nprofeng lib call failed: " + std::string(e.what()));
  }
}

// One profile of the file: its text, its name and its length (the search's cost grows with it).
struct Model {
  std::string text;
  std::string name;
  std::uint64_t length = 0;
};

std::vector<Model> split_models(const std::string& text) {
  std::vector<Model> models;
  Model current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    const std::size_t next = eol == std::string::npos ? text.size() : eol + 1;
    const std::string_view line(text.data() + pos, next - pos);
    current.text.append(line);
    if (line.starts_with("NAME ") && current.name.empty()) {
      std::string_view rest = line.substr(5);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ')) rest.remove_suffix(1);
      current.name = std::string(rest);
    } else if (line.starts_with("LENG ")) {
      current.length = std::strtoull(std::string(line.substr(5)).c_str(), nullptr, 10);
    } else if (line.starts_with("//")) {
      models.push_back(std::move(current));
      current = Model();
    }
    pos = next;
  }
  if (!current.text.empty() && current.text.find_first_not_of(" \t\r\n") != std::string::npos) {
    models.push_back(std::move(current));
  }
  return models;
}

// A genome of one or a few contigs leaves the search's own workers (one target each) idle: the
// models are searched side by side instead, in parts of about equal length, each with its share
// of the threads. Every model's hits and E-values are those of one search over all of them
// (the search space is the targets', whatever the models), and the hits are put back in model
// order before the GFF3 text is made, so that the result does not depend on the split.
std::string search_in_parts(const std::vector<Model>& models, const std::string& fasta_path, std::uint32_t threads,
                            const fs::path& folder) {
  const std::size_t parts = std::min<std::size_t>({models.size(), threads, kMaxParts});
  std::vector<std::size_t> order(models.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return models[a].length > models[b].length; });
  std::vector<std::vector<std::size_t>> members(parts);
  std::vector<std::uint64_t> load(parts, 0);
  for (std::size_t m : order) {
    const std::size_t lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    members[lightest].push_back(m);
    load[lightest] += models[m].length + 1;
  }
  std::vector<std::string> texts(parts);
  std::vector<fs::path> files(parts), tables(parts);
  std::vector<std::uint32_t> share(parts, threads / static_cast<std::uint32_t>(parts));
  for (std::size_t p = 0; p < threads % parts; ++p) ++share[p];
  for (std::size_t p = 0; p < parts; ++p) {
    std::sort(members[p].begin(), members[p].end());
    for (std::size_t m : members[p]) texts[p] += models[m].text;
    files[p] = folder / ("part-" + std::to_string(p) + ".hmm");
    tables[p] = folder / ("part-" + std::to_string(p) + ".tblout");
  }
  auto remove_files = [&] {
    std::error_code ec;
    for (const auto& f : files) fs::remove(f, ec);
    for (const auto& t : tables) fs::remove(t, ec);
  };
  std::vector<std::exception_ptr> failed(parts);
  try {
    for (std::size_t p = 0; p < parts; ++p) base::write_scratch_file(files[p], texts[p]);
    std::vector<std::thread> workers;
    for (std::size_t p = 1; p < parts; ++p) {
      workers.emplace_back([&, p] {
        try {
          search(search_args(files[p], fasta_path, std::max<std::uint32_t>(share[p], 1), tables[p]));
        } catch (...) {
          failed[p] = std::current_exception();
        }
      });
    }
    try {
      search(search_args(files[0], fasta_path, std::max<std::uint32_t>(share[0], 1), tables[0]));
    } catch (...) {
      failed[0] = std::current_exception();
    }
    for (auto& w : workers) w.join();
    for (const auto& f : failed)
      if (f) std::rethrow_exception(f);
    std::map<std::string, std::size_t> rank;
    // As in one search, a name given to several models ranks by its last.
    for (std::size_t i = 0; i < models.size(); ++i) rank[models[i].name] = i;
    std::vector<RrnaHit> hits;
    for (std::size_t p = 0; p < parts; ++p) {
      for (auto& h : read_table(read_table_file(tables[p]))) hits.push_back(std::move(h));
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [&](const RrnaHit& a, const RrnaHit& b) { return rank.at(a.gene) < rank.at(b.gene); });
    remove_files();
    return write_gff(hits);
  } catch (...) {
    remove_files();
    throw;
  }
}

}  // namespace

std::string run(const std::string& hmm_path, const std::string& fasta_path, std::uint32_t threads,
                const fs::path& table_path) {
  // A device may never end: the profile and the sequences are refused by name before either is
  // opened. Several workers split the profile file first and read it again.
  try {
    base::check_input(hmm_path, threads > 1 ? base::InputReads::repeatedly : base::InputReads::once);
    base::check_input(fasta_path);
  } catch (const base::Error& e) {
    throw base::Error("nprofeng lib call failed: " + e.chain());
  }
  const fs::path folder = table_path.empty() ? make_private_folder() : fs::path();
  const fs::path table =
      table_path.empty() ? folder / ("rrnaseek-nprofeng-" + std::to_string(::getpid()) + ".tblout") : table_path;
  // A failed search leaves what it wrote for inspection; a folder it left empty goes.
  auto drop_if_empty = [&] {
    std::error_code ec;
    if (!folder.empty()) fs::remove(folder, ec);
  };

  if (threads > 1) {
    std::string text;
    // A special file is not read here: its bytes come once (a FIFO), or never end (a device).
    if (base::special_file(hmm_path) == base::SpecialFile::none) {
      std::ifstream in(hmm_path, std::ios::binary);
      std::ostringstream ss;
      if (in) ss << in.rdbuf();
      if (in && !in.bad()) text = ss.str();
    }
    // An unreadable or special file, or one of a single model, goes to the search as it is, which
    // reports it (or reads it once).
    const std::vector<Model> models = split_models(text);
    bool named = models.size() > 1;
    for (const auto& m : models) named = named && !m.name.empty();
    if (named) {
      try {
        std::string gff = search_in_parts(models, fasta_path, threads, table.parent_path());
        drop_if_empty();
        return gff;
      } catch (...) {
        drop_if_empty();
        throw;
      }
    }
  }

  try {
    search(search_args(hmm_path, fasta_path, threads, table));
  } catch (...) {
    drop_if_empty();
    throw;
  }

  std::string text = read_table_file(table);
  std::error_code ec;
  fs::remove(table, ec);
  if (!folder.empty()) fs::remove(folder, ec);

  return write_gff(read_table(text));
}

}  // namespace orvan::rrnafind
