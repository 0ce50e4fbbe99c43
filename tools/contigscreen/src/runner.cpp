#include "orvan/contigscreen/runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/contigscreen/lsearch_tab.hpp"
#include "orvan/contigscreen/output.hpp"
#include "orvan/contigscreen/sink.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::contigscreen {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& p) { return base::utf8::decode_lossy(p.string()); }

// A uniquely named folder under the system's temporary directory, removed with its content
// when the guard goes; a failed removal is ignored.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (base::temp_folder() / "contigscreen-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw base::Error(pattern + ": " + system_error_text(errno)).context("tempdir");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// An input that cannot be read is what the user must mend first: it is reported before a
// missing database, which the default data folder of a program run on its own often is.
// The contigs are read twice (checked, then searched): a FIFO, whose bytes come once, cannot
// serve both, and a device may never end. Both are refused before anything opens them (opening
// a FIFO waits for its writer).
void check_input_readable(const fs::path& input) {
  if (const std::string refusal =
          base::refused_input_reason_fr(base::special_file(input), "les contigs sont lus deux fois");
      !refusal.empty()) {
    throw base::Error("Le FASTA " + shown(input) + " est " + refusal);
  }
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw base::Error("Le FASTA " + shown(input) + " est illisible : " + system_error_text(errno));
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (folder) throw base::Error("Le FASTA " + shown(input) + " est un dossier, pas un fichier");
}

// Steps shared by both runs: database check, search, report reading, filtering. The
// temporary folder lives as long as the returned hits are being produced only.
std::vector<ContigscreenHit> screen(const RunInputs& in) {
  check_input_readable(in.input);
  const fs::path base = in.datadir / in.db / "sequences";
  if (!path_exists(search::db::append_ext(base, "nin")) && !path_exists(search::db::append_ext(base, "nhr"))) {
    throw base::Error("DB LSEARCH '" + in.db + "' non trouvée à " + shown(base) + " (faut --setupdb préalable)");
  }
  TempDir tmp;
  const fs::path report = tmp.path() / "contigscreen.bls";
  // The contigs are read and checked while the database opens.
  runner::run_lsearchn(in.input, base, report, in.minid, in.threads, [&in] { return runner::check_contigs(in.input); });
  std::vector<ContigscreenHit> hits = lsearch_tab::parse(report);
  return runner::filtrer_et_trier(std::move(hits), in.minid, in.mincov);
}

}  // namespace

namespace runner {

void run(RunInputs inputs) {
  base::claim_standard_output("the table");
  std::vector<ContigscreenHit> hits = screen(inputs);
  FdSink out(STDOUT_FILENO);
  output::write_tsv(out, shown(inputs.input), inputs.db, hits, inputs.noheader);
  out.flush();
}

void run_to_file(RunInputs inputs, const fs::path& output) {
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw base::Error(system_error_text(errno)).context("création " + shown(output));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::vector<ContigscreenHit> hits = screen(inputs);
  FdSink out(fd);
  output::write_tsv(out, shown(inputs.input), inputs.db, hits, inputs.noheader);
  out.flush();
}

}  // namespace runner

void run(RunInputs inputs) { runner::run(std::move(inputs)); }

}  // namespace orvan::contigscreen
