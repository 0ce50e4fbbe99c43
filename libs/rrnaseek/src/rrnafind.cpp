#include "orvan/rrnaseek/rrnafind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "orvan/base/error.hpp"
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
  // The install the program runs from keeps the profiles in share/rrnaseek beside its bin folder.
  if (!program_folder.empty()) candidates.push_back(program_folder.parent_path() / "share" / "rrnaseek" / file);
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
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "rrnaseek-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw base::Error("nprofeng lib call failed: cannot make a temporary folder in " + base.string() + ": " +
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

std::string run(const std::string& hmm_path, const std::string& fasta_path, std::uint32_t threads,
                const fs::path& table_path) {
  const fs::path folder = table_path.empty() ? make_private_folder() : fs::path();
  const fs::path table =
      table_path.empty() ? folder / ("rrnaseek-nprofeng-" + std::to_string(::getpid()) + ".tblout") : table_path;

  profile::NprofengArgs args;
  args.hmmfile = hmm_path;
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
  args.no_envelope_rescoring = true;
  // A failed search leaves what it wrote for inspection; a folder it left empty goes.
  auto drop_if_empty = [&] {
    std::error_code ec;
    if (!folder.empty()) fs::remove(folder, ec);
  };
  try {
    profile::nprofeng_run(args);
  } catch (const base::Error& e) {
    drop_if_empty();
    throw base::Error("nprofeng lib call failed: " + e.chain());
  } catch (const std::exception& e) {
    drop_if_empty();
    throw base::Error("nprofeng lib call failed: " + std::string(e.what()));
  }

  std::string text = read_table_file(table);
  std::error_code ec;
  fs::remove(table, ec);
  if (!folder.empty()) fs::remove(folder, ec);

  return write_gff(read_table(text));
}

}  // namespace orvan::rrnafind
