/*
 * Gives the tests their throwaway folders, fixture data and a way to run command lines. ScratchDir
 * is the base of the rest: captured output, the spiked contigs and the indexed database all live
 * in one and vanish with it. The small database in the source tree is only read; indexing works on
 * a copy made once per process.
 */
#include "test_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan_paths.hpp"
#include "update_index.hpp"

namespace orvan::markerhunt::testing {

// The process id keeps parallel test programs apart, the counter the folders within one. Ids are
// reused, so a folder left by an earlier process is removed first.
ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("markerhunt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The name may hold subfolders. Binary mode keeps CR and NUL bytes as given, and the temporary
// stream closes before the path is returned, so readers see the whole content.
std::filesystem::path ScratchDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::filesystem::path small_database() { return std::filesystem::path(ORVAN_TEST_DIR) / "tests" / "data" / "db"; }

}  // namespace orvan::markerhunt::testing

namespace orvan::markerhunt::testing {
namespace {

// Records keep file order, which callers rely on when they pick by index.
std::vector<std::pair<std::string, std::string>> read_records(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, std::string>> records;
  auto reader = orvan::base::FastxReader::open(path);
  orvan::base::SeqRecord r;
  while (reader.next(r)) records.emplace_back(r.name, r.seq);
  return records;
}

std::string reverse_complement(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

}  // namespace

// A single quote cannot be escaped inside single quotes, so each one closes the text, adds \' and
// reopens: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// The command line goes to the shell as it stands, so callers quote its arguments. Status is -1
// when the shell did not exit normally.
Outcome run_command(const std::string& command_line) {
  ScratchDir dir;
  const std::string out = (dir.path() / "out").string(), err = (dir.path() / "err").string();
  const int raw = std::system((command_line + " > " + shell_quote(out) + " 2> " + shell_quote(err)).c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = read_file(out);
  o.err = read_file(err);
  return o;
}

// Gene 0 sits forward after base 2000, gene 7 reversed after base 3000, and gene 9 opens its
// contig without its first 300 bases. The file lives as long as dir.
std::filesystem::path write_spiked_contigs(const ScratchDir& dir) {
  const auto reference = read_records("/usr/share/unicycler-data/sample_data/reference.fasta");
  const auto genes = read_records(small_database() / "AMR_CDS.fa");
  const std::string& b = reference.at(1).second;
  const std::string& e = reference.at(2).second;
  std::string text = ">plasmidB_spiked\n" + b.substr(0, 2000) + genes.at(0).second + b.substr(2000) + "\n";
  text += ">plasmidE_spiked\n" + e.substr(0, 3000) + reverse_complement(genes.at(7).second) + e.substr(3000) + "\n";
  text += ">end_partial\n" + genes.at(9).second.substr(300) + e.substr(0, 500) + "\n";
  return dir.write("spiked.fasta", text);
}

// Callers share this one copy, so none should change it.
std::filesystem::path indexed_database() {
  static const std::unique_ptr<ScratchDir> dir = [] {
    auto d = std::make_unique<ScratchDir>();
    for (const auto& entry : std::filesystem::directory_iterator(small_database())) {
      std::filesystem::copy_file(entry.path(), d->path() / entry.path().filename());
    }
    ::orvan::markerhunt::update::index_database(d->path());
    return d;
  }();
  return dir->path();
}

}  // namespace orvan::markerhunt::testing
