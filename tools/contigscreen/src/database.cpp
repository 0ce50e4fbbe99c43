#include "orvan/contigscreen/database.hpp"

#include <cerrno>
#include <system_error>

#include "db_error_chain.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/db/index.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"
#include "text.hpp"

namespace orvan::contigscreen::database {

namespace fs = std::filesystem;
namespace sdb = orvan::search::db;

namespace {

constexpr std::string_view kFastaName = "sequences";
constexpr std::string_view kListHeader = "DATABASE\tSEQUENCES\tDBTYPE\tDATE\n";

std::string shown(const fs::path& p) { return base::utf8::decode_lossy(p.string()); }

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The whole file as UTF-8 text; throws the system's error, or the text of a file that is
// not UTF-8.
// The database's FASTA is read here, then by the database build: a FIFO, whose bytes come once,
// cannot serve both, and a device may never end. Both are refused unopened.
std::string read_utf8(const fs::path& path) {
  if (const std::string refusal = base::refused_input_reason_fr(base::special_file(path), "la base est lue deux fois");
      !refusal.empty()) {
    throw base::Error(refusal);
  }
  std::string content;
  try {
    content = base::read_file(path);
  } catch (const base::InputError& e) {
    throw base::Error(system_error_text(e.error_number != 0 ? e.error_number : EIO));
  } catch (const base::Error&) {
    throw base::Error(system_error_text(EIO));
  }
  if (!base::utf8::is_valid(content)) throw base::Error(std::string(text::kInvalidUtf8));
  return content;
}

bool has_fasta_record(std::string_view fasta) {
  std::size_t pos = 0;
  while (pos < fasta.size()) {
    if (fasta[pos] == '>') return true;
    std::size_t nl = fasta.find_first_of("\n\r", pos);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> fasta_databases(const fs::path& datadir) {
  std::error_code ec;
  fs::directory_iterator it(datadir, ec);
  if (ec) throw base::Error(system_error_text(ec.value())).context("lecture du dossier de bases " + shown(datadir));
  std::vector<std::string> names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    if (is_dir(entry) && is_regular(entry / kFastaName))
      names.push_back(base::utf8::decode_lossy(entry.filename().string()));
  }
  if (ec) throw base::Error(system_error_text(ec.value()));
  return names;
}

void list(const fs::path& datadir, Sink& out) {
  std::vector<std::string> names = fasta_databases(datadir);
  std::vector<DatabaseInfo> rows;
  rows.reserve(names.size());
  for (const std::string& name : names) {
    const fs::path base = datadir / name / kFastaName;
    const fs::path nin = sdb::append_ext(base, "nin");
    const fs::path pin = sdb::append_ext(base, "pin");
    DatabaseInfo row;
    row.name = name;
    sdb::DbResult<sdb::NinIndex> index = sdb::DbError::format("");
    if (is_regular(nin)) {
      index = sdb::parse_nin(nin);
      row.dbtype = "nucl";
    } else if (is_regular(pin)) {
      index = sdb::parse_pin(pin);
      row.dbtype = "prot";
    } else {
      throw base::Error("Base " + name + " non indexée ; exécutez 'contigscreen --setupdb --datadir " + shown(datadir) +
                        "'.");
    }
    if (!index.ok()) throw db_error_chain(index.error()).context("lecture de l'index de " + name);
    // A readable index says nothing of the files it describes: the whole volume is checked
    // as a run would open it, so that a damaged database is never listed as usable.
    auto volume = sdb::SeqDbVol::open(base, row.dbtype == "prot");
    if (!volume.ok()) throw db_error_chain(volume.error()).context("base " + name + " endommagée");
    row.sequences = index->num_seqs;
    row.date = list_date(index->date);
    rows.push_back(std::move(row));
  }
  // Only a complete listing is written.
  out.write(kListHeader);
  for (const DatabaseInfo& row : rows) {
    out.write(row.name + "\t" + std::to_string(row.sequences) + "\t" + row.dbtype + "\t" + row.date + "\n");
  }
  out.flush();
}

void setup(const fs::path& datadir, Sink& out) {
  std::vector<std::string> names = fasta_databases(datadir);
  if (names.empty()) throw base::Error("Aucune base FASTA '*/sequences' trouvée dans " + shown(datadir));
  // Every database's volume files are checked against every database's FASTA and against each
  // other before any is written: a link in one database's folder would otherwise write its volume
  // over another database's genes, or over another's volume.
  std::vector<fs::path> fastas, volumes;
  for (const std::string& name : names) {
    fastas.push_back(datadir / name / kFastaName);
    for (fs::path& file : sdb::WriteDb::files(sdb::DbType::Nucleotide, fastas.back()))
      volumes.push_back(std::move(file));
  }
  base::with_context("préparation des bases de " + shown(datadir), [&] {
    base::refuse_outputs_over_inputs(fastas, volumes);
    base::refuse_repeated_outputs(volumes);
  });
  // Every FASTA is read and judged before any database is indexed: a set-up refused on one leaves
  // every database as it was, none rebuilt from a run that failed.
  for (const std::string& name : names) {
    const fs::path fasta = datadir / name / kFastaName;
    std::string content = base::with_context("lecture du FASTA " + shown(fasta), [&] { return read_utf8(fasta); });
    // A database without a single record would screen nothing, silently.
    if (!has_fasta_record(content)) {
      throw base::Error("le fichier ne contient aucune séquence FASTA").context("indexation de " + shown(fasta));
    }
    // Screening searches nucleotide databases only: a protein one would be built, listed,
    // and then never found by a run.
    if (is_protein_fasta(content)) {
      // The guess counts N and the other ambiguity codes as non-nucleotide: a file of such codes alone is
      // not protein, and saying so would send the user looking for the wrong fault.
      const std::string what = only_nucleotide_codes(content)
                                   ? " ne contient presque que des bases ambiguës (N...) ; aucun gène à cribler"
                                   : " contient des séquences protéiques ; contigscreen ne crible que des gènes "
                                     "nucléotidiques";
      throw base::Error("la base " + name + what).context("indexation de " + shown(fasta));
    }
  }
  for (const std::string& name : names) {
    const fs::path fasta = datadir / name / kFastaName;
    out.write("Indexation de la base " + name + "\u2026\n");
    out.flush();
    auto written = sdb::write_from_fasta_nucl(fasta, fasta, name, false);
    if (!written.ok()) throw db_error_chain(written.error()).context("indexation de " + shown(fasta));
    out.write("  " + std::to_string(*written) + " séquences indexées\n");
    out.flush();
  }
  list(datadir, out);
}

std::string list_date(std::string_view date) {
  std::vector<std::string_view> words = base::utf8::split_whitespace(date);
  if (words.size() >= 3 && words[2].size() == 4) {
    std::string_view day = words[1];
    while (!day.empty() && day.back() == ',') day.remove_suffix(1);
    return std::string(words[2]) + "-" + std::string(words[0]) + "-" + std::string(day);
  }
  return std::string(date);
}

bool only_nucleotide_codes(std::string_view fasta) {
  static constexpr std::string_view kCodes = "ACGTUNRYKMSWBDHVacgtunrykmswbdhv-.";
  bool header = false, line_start = true;
  for (char c : fasta) {
    if (line_start) header = c == '>';
    line_start = c == '\n' || c == '\r';
    if (header || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == ' ') continue;
    if (kCodes.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_protein_fasta(std::string_view fasta) {
  std::uint64_t residues = 0, non_nucl = 0;
  std::size_t pos = 0;
  while (pos < fasta.size()) {
    // A lone CR ends a line as an LF does (old Mac files).
    std::size_t nl = fasta.find_first_of("\n\r", pos);
    std::string_view line = nl == std::string_view::npos ? fasta.substr(pos) : fasta.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? fasta.size() : nl + 1;
    if (line.empty() || line.front() == '>') continue;
    for (char c : line) {
      if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
      ++residues;
      switch (c) {
        case 'A':
        case 'C':
        case 'G':
        case 'T':
        case 'a':
        case 'c':
        case 'g':
        case 't':
          break;
        default:
          ++non_nucl;
      }
    }
  }
  return residues != 0 && 2 * non_nucl > residues;
}

}  // namespace orvan::contigscreen::database
