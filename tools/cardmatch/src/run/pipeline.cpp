// The run up to the search: input and option checks, paths, localDB, ORFs, protein search and
// the loading of card.json.
#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>
#include <thread>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/cardmatch/run.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

fs::path current_dir() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) throw base::Error(ec.message()).context("répertoire courant");
  return cwd;
}

// True when both paths name one existing file (same device and inode).
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_components(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    // A redundant separator shows up as an empty component; skip those on both sides.
    while (ia != a.end() && ia->empty()) ++ia;
    while (ib != b.end() && ib->empty()) ++ib;
    if (ia == a.end() || ib == b.end()) break;
    if (*ia != *ib) return false;
  }
  while (ia != a.end() && ia->empty()) ++ia;
  while (ib != b.end() && ib->empty()) ++ib;
  return ia == a.end() && ib == b.end();
}

std::string output_stem(const fs::path& output_path) {
  const std::string name = file_name(output_path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  return dot == 0 ? std::string() : name.substr(0, dot);
}

// A file read more than once that is a FIFO or a device, refused unopened (opening a FIFO waits for
// its writer); `what` names its role.
void refuse_special_file(const std::string& what, const fs::path& path) {
  const std::string refusal =
      base::refused_input_reason_fr(base::special_file(path), "l'entrée est lue plusieurs fois");
  if (!refusal.empty()) throw base::Error(what + path.string() + " est " + refusal);
}

// The document, the table and every scratch file of the run (the "<input>.temp..." files of the
// output folder, and what --clean removes) must never be an input: the sequences, a given search
// report or a file of the local database, under its own name or through a link. Refused before
// anything is written.
void refuse_outputs_over_inputs(const MainOptions& o, const std::optional<fs::path>& lsearch_xml,
                                const std::optional<fs::path>& card_json, const Paths& paths,
                                const std::string& input_name) {
  // The final document and table must never replace the input they are computed from.
  for (const fs::path& out : {paths.json_output, paths.table_output})
    if (same_file(out, o.input_sequence))
      throw base::Error("la sortie " + out.string() + " est le fichier d'entrée lui-même (" +
                        o.input_sequence.string() + ") : choisir un autre chemin");
  std::vector<fs::path> inputs{o.input_sequence};
  if (lsearch_xml) inputs.push_back(*lsearch_xml);
  // The document named with --card-json is not read (card.json comes from localDB), but it is the
  // user's file all the same.
  if (card_json) inputs.push_back(*card_json);
  // The local database's files are read by several steps (and written when missing): a FIFO cannot
  // serve that and a device may never end, so each must be a regular file, or a folder.
  for (auto& f : base::files_under(paths.local_db_dir)) {
    refuse_special_file("le fichier de la base locale ", f);
    inputs.push_back(std::move(f));
  }
  std::vector<fs::path> outputs{paths.json_output, paths.table_output};
  const std::string prefix = file_name(o.output_file);
  std::error_code ec;
  for (fs::directory_iterator it(paths.output_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool scratch = name.starts_with(input_name + ".temp");
    const bool cleaned = o.clean && !prefix.empty() && name.starts_with(prefix) &&
                         (name.find(".temp.") != std::string::npos || name.ends_with(".xml") ||
                          (!o.keep && name.ends_with(".orfs.faa")));
    if (scratch || cleaned) outputs.push_back(it->path());
  }
  base::refuse_outputs_over_inputs(inputs, outputs);
  base::refuse_repeated_outputs({paths.json_output, paths.table_output});
}

// Opens `path` for reading as the document's load does, and fails as it would.
void ensure_readable(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw base::Error(std::strerror(errno)).context("ouverture de " + path.string());
}

}  // namespace

std::uint32_t num_cpus() {
  // The processors this process may run on (its affinity mask), not every processor of the host.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::uint32_t>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1u : static_cast<std::uint32_t>(n);
}

void write_stub_output_file(const fs::path& path) {
  base::with_context("écriture de " + path.string(), [&] { base::write_file_atomic(path, "{}"); });
}

RunArtifacts run_until_lsearch(const MainOptions& o, const std::optional<fs::path>& lsearch_xml,
                               const std::optional<fs::path>& card_json) {
  fs::path output_path = fs::path(o.output_file);
  if (!output_path.is_absolute()) output_path = current_dir() / output_path;
  fs::path output_dir = output_path.parent_path();
  if (output_dir.empty()) output_dir = ".";
  const std::string input_name = file_name(o.input_sequence);
  if (!o.local_database)
    throw base::Error(
        "seul le mode `--local` est porté : lancer depuis le répertoire contenant `localDB/` "
        "(settings:53)");
  const fs::path local_db = current_dir() / "localDB";
  const std::string stem = output_stem(output_path);
  Paths paths{output_path,
              output_dir,
              local_db,
              local_db,
              output_dir / (input_name + ".temp.contig.fsa"),
              output_dir / (input_name + ".temp.contigToORF.fsa"),
              output_dir / (input_name + ".temp.contig.fsa.lsearchRes.xml"),
              output_dir / (stem + ".json"),
              output_dir / (stem + ".txt")};
  std::error_code ec;
  auto st = fs::status(o.input_sequence, ec);
  if (ec || !fs::exists(st)) throw base::Error("le fichier d'entrée n'existe pas : " + o.input_sequence.string());
  // The input is read more than once (its lengths, the gene prediction, the rRNA search; the
  // count of proteins, then their search): a FIFO, whose bytes come once, cannot serve them all,
  // and a device may never end. Both are refused unopened (opening a FIFO waits for its writer).
  refuse_special_file("le fichier d'entrée ", o.input_sequence);
  if (o.clean && same_components(output_path, o.input_sequence))
    throw base::Error(
        "chemin de sortie identique à l'entrée : préciser un chemin différent avec `--clean` pour éviter d'effacer "
        "l'entrée");
  // The outputs are named after -o ("<stem>.json", "<stem>.txt"): a name of a device or a stream
  // (/dev/stdout) would put them beside it.
  base::refuse_device_prefix(output_path);
  refuse_outputs_over_inputs(o, lsearch_xml, card_json, paths, input_name);
  const std::uint32_t cpus = num_cpus();
  if (o.threads == 0 || o.threads > cpus)
    throw base::Error("valeur illégale pour num_threads, attendu (>=1 et =<" + std::to_string(cpus) + ") : reçu `" +
                      std::to_string(o.threads) + "`");
  fs::create_directories(output_dir, ec);
  if (ec) throw base::Error(ec.message()).context("création de " + output_dir.string());
  BuildReport report =
      base::with_context("construction des bases CARD", [&] { return build_databases(local_db, local_db); });
  for (const auto& w : report.warnings) std::cerr << "attention : " << w << '\n';
  // card.json is loaded after the search; a local database without a readable one is refused
  // before the gene prediction and the search write their files, with the load's own message.
  base::with_context("chargement de card.json", [&] { ensure_readable(local_db / "card.json"); });

  RunArtifacts art;
  art.paths = paths;
  if (o.input_type == InputType::Protein) {
    const fs::path xml = output_dir / (input_name + ".temp.lsearchRes.xml");
    art.orf_count = count_orfs(o.input_sequence);
    art.xml_path = lsearch_xml ? *lsearch_xml : run_align({o.input_sequence, local_db, xml, o.threads, o.aligner});
  } else {
    OrfOutputs orfs = base::with_context("prédiction des ORF", [&] {
      return contig_to_orf(o.input_sequence, output_dir, o.low_quality, o.clean, o.threads);
    });
    auto size = fs::file_size(orfs.protein_fasta, ec);
    if (ec) throw base::Error(ec.message()).context("stat de " + orfs.protein_fasta.string());
    if (size == 0) {
      write_stub_output_file(paths.json_output);
      throw base::Error("aucun cadre de lecture ouvert (ORF) trouvé");
    }
    art.orf_count = count_orfs(orfs.protein_fasta);
    art.xml_path = lsearch_xml ? *lsearch_xml
                               : run_align({orfs.protein_fasta, local_db, paths.contig_xml_path, o.threads, o.aligner});
  }
  art.card = base::with_context("chargement de card.json", [&] { return CardJson::load(local_db / "card.json"); });
  art.model_count = art.card.len();
  return art;
}

}  // namespace orvan::cardmatch
