// Incremental build of localDB: each product is made only when its file is missing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/text_io.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/card.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/protscan/io.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A file an earlier build left at a name of the build's own: a regular file itself. A link there is
// none (whatever it leads to is not read as a reference), and is replaced by the file written.
bool built_before(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Whether files may be made in `folder`: false when its permissions or a read-only file system
// forbid it (any other answer lets the write itself tell what is wrong).
bool writable_folder(const fs::path& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

// Why files may not be made in `folder` (empty where they may, or where only the write itself can
// tell).
std::string unwritable_cause(const fs::path& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const int cause = errno;
  return cause == EACCES || cause == EPERM || cause == EROFS ? std::strerror(cause) : std::string();
}

std::string text_or_empty(const Json& model, std::string_view key) {
  return get_str(model, {key}).value_or(std::string());
}

std::string model_label(const std::string& key, const Json& model) {
  return "(" + get_str(model, {"model_id"}).value_or(key) + ", " + text_or_empty(model, "model_name") + ")";
}

void write_protein_block(BufferedFile& out, const std::string& key, const Json& model, std::string_view type_id,
                         const std::vector<std::string>* mutations, BuildReport& report) {
  auto cutoff = model_param_value(model, "lsearchp_bit_score");
  if (!cutoff) {
    report.warnings.push_back("No bitscore for model " + model_label(key, model) +
                              ". CARDMATCH will omit this model and keep running.");
    return;
  }
  if (mutations && mutations->empty()) return;
  const std::string aro_name = text_or_empty(model, "ARO_name");
  const Json* seqs = model_sequences(model);
  const std::string no_seq =
      "No model sequences for model " + model_label(key, model) + ". CARDMATCH will omit this model and keep running.";
  if (!seqs) {
    report.warnings.push_back(no_seq);
    return;
  }
  for (const auto& [seq_key, entry] : seqs->items()) {
    auto protein = get_str(entry, {"protein_sequence", "sequence"});
    if (!protein) {
      report.warnings.push_back(no_seq);
      return;
    }
    std::string header = ">" + key + "_" + seq_key + " | model_type_id: " + std::string(type_id);
    if (mutations)
      header += " | pass_bit_score: " + *cutoff + " | SNP: " + join(*mutations, ",");
    else
      header += " | pass_bitscore: " + *cutoff;
    header += " | " + aro_name + "\n";
    out.write(header);
    out.write(*protein);
    out.write("\n");
    ++report.protein_sequences;
  }
}

std::vector<std::string> snp_list_with_warning(const std::string& key, const Json& model, BuildReport& report) {
  auto list = snp_list(model);
  if (list.empty())
    report.warnings.push_back("No snp for model " + model_label(key, model) +
                              ". CARDMATCH will omit this model and keep running.");
  return list;
}

}  // namespace

// The IUPAC capitals complement (not reversed); any other byte, lower case and U included, is refused.
std::string complementary_strand(std::string_view text) {
  static constexpr char kRefused = '!';
  static constexpr auto kTable =
      base::nucleotide::complement_table({.lower_case = false, .u_as_t = false, .other = kRefused});
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const char r = kTable[static_cast<unsigned char>(c)];
    if (r == kRefused)
      throw base::Error("complementary_strand : base '" + std::string(1, c) +
                        "' absente de la table (KeyError chez l'oracle)");
    out += r;
  }
  return out;
}

void write_snp_file(const fs::path& path, const std::vector<std::string>& texts) {
  BufferedFile out(path, "création de ", /*staged=*/true);
  out.write(join(texts, ",\n"));
  out.commit();
}

namespace {

// The rRNA models of card.json (model_type_id 40295) in document order: all that the rRNA
// references are made from, a small part of the document.
using RnaModels = std::vector<std::pair<std::string, Json>>;

RnaModels rna_models_of(const CardJson& card) {
  RnaModels out;
  for (const auto& [key, model] : card.models())
    if (get_str(*model, {"model_type_id"}) == std::optional<std::string>("40295")) out.emplace_back(key, *model);
  return out;
}

void write_protein_fasta(const fs::path& fasta, const CardJson& card, BuildReport& report) {
  BufferedFile out(fasta, "création de ", /*staged=*/true);
  for (const auto& [key, model] : card.models()) {
    auto type = get_str(*model, {"model_type_id"});
    if (!type) continue;
    if (*type == "40292") {
      write_protein_block(out, key, *model, *type, nullptr, report);
    } else if (*type == "40293" || *type == "41091") {
      auto list = snp_list_with_warning(key, *model, report);
      write_protein_block(out, key, *model, *type, &list, report);
    }
  }
  out.commit();
}

}  // namespace

fs::path write_fasta_from_json(const fs::path& db_dir, const fs::path& card_dir, BuildReport& report) {
  const fs::path fasta = db_dir / "proteindb.fsa";
  if (built_before(fasta)) return fasta;
  write_protein_fasta(fasta, CardJson::load(card_dir / "card.json"), report);
  return fasta;
}

void create_lsearch_config(const fs::path& db_dir) {
  const fs::path rc = db_dir / ".ncbirc";
  // A file an earlier build wrote stays; anything else at the name (a link, a FIFO, a device) is
  // replaced by the rename, never opened.
  if (built_before(rc)) return;
  BufferedFile out(rc, "création de ", /*staged=*/true);
  out.write("export LSEARCH_USAGE_REPORT=false\n");
  out.commit();
}

void make_lsearch_database(const fs::path& db_dir) {
  const fs::path fasta = db_dir / "proteindb.fsa";
  const fs::path index = db_dir / "protein.db.pin";
  if (is_regular(fasta) && is_regular(db_dir / "protein.db.phr") && is_regular(index) &&
      is_regular(db_dir / "protein.db.psq")) {
    // A build killed after its volumes took their names and before the configuration was written
    // left the database without it: it is written now (a file there stays as it is), but only in a
    // folder this process may write. A complete database kept read-only (a shared copy) is used as
    // it stands: the searches never read the file.
    if (writable_folder(db_dir)) create_lsearch_config(db_dir);
    return;
  }
  // A folder that may not be written cannot be completed: what is missing is said, with the cause,
  // rather than the first write's refusal (the removal of an index that is there).
  if (const std::string cause = unwritable_cause(db_dir); !cause.empty()) {
    std::string missing;
    if (!is_regular(fasta)) missing = (db_dir / "proteindb.fsa").string();
    for (const char* f : {"protein.db.pin", "protein.db.psq", "protein.db.phr"})
      if (!present(db_dir / f)) missing += (missing.empty() ? "" : ", ") + (db_dir / f).string();
    throw base::Error("base de recherche protéique incomplète : " + missing + " manquant ; " + db_dir.string() +
                      " n'accepte pas d'écriture pour la refaire (" + cause + ")");
  }
  // The builder renames the index last: with the old index gone first, a build killed part way
  // leaves no index, and the next call builds the volumes again rather than keep a mixed set.
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(index, ec)) && !fs::remove(index, ec) && ec)
    throw base::Error(ec.message()).context("suppression de " + index.string());
  auto args = search::cli::makelsearchdb::Args::for_lib_call(
      base::utf8::decode_lossy(fasta.string()), base::utf8::decode_lossy((db_dir / "protein.db").string()), "prot");
  base::with_context("makelsearchdb sur proteindb.fsa", [&] { search::cli::makelsearchdb::run(std::move(args)); });
  create_lsearch_config(db_dir);
}

void make_protscan_database(const fs::path& db_dir) {
  const fs::path fasta = db_dir / "proteindb.fsa";
  const fs::path out = db_dir / "protein.db.psdb";
  // Only a file there is an earlier build's: anything else (a FIFO, a device) is replaced.
  if (is_regular(fasta) && is_regular(out)) return;
  try {
    protscan_makedb(fasta, out);
  } catch (const protscan::IoError& e) {
    std::cerr << "protscan makedb : échec sur " << fasta.string() << " : " << e.debug() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "protscan makedb : échec sur " << fasta.string() << " : " << e.what() << '\n';
  }
}

namespace {

void write_rna_fasta(const fs::path& db_dir, const fs::path& fasta, const RnaModels& models, BuildReport& report) {
  // rnadb.fsa takes its name last, after both mutation lists: a build cut short anywhere leaves
  // no rnadb.fsa, and the next build redoes the whole step instead of keeping partial files.
  BufferedFile out(fasta, "création de ", /*staged=*/true);
  std::vector<std::string> s16, s23;
  for (const auto& [key, model_value] : models) {
    const Json* const model = &model_value;
    auto cutoff = model_param_value(*model, "lsearchn_bit_score");
    if (!cutoff) {
      report.warnings.push_back("No bitscore for model " + model_label(key, *model) +
                                ". CARDMATCH will omit this model and keep running.");
      continue;
    }
    auto list = snp_list(*model);
    const std::string aro_name = text_or_empty(*model, "ARO_name");
    if (list.empty()) continue;
    for (const auto& m : list) {
      if (aro_name.find("16S") != std::string::npos && std::find(s16.begin(), s16.end(), m) == s16.end())
        s16.push_back(m);
      if (aro_name.find("23S") != std::string::npos && std::find(s23.begin(), s23.end(), m) == s23.end())
        s23.push_back(m);
    }
    const Json* seqs = model_sequences(*model);
    if (!seqs) continue;
    for (const auto& [seq_key, entry] : seqs->items()) {
      std::string seq = get_str(entry, {"dna_sequence", "sequence"}).value_or(std::string());
      out.write(">" + key + "_" + seq_key + " | model_type_id: 40295 | pass_bit_score: " + *cutoff +
                " | SNP: " + join(list, ",") + " | " + aro_name + "\n");
      if (get_str(entry, {"dna_sequence", "strand"}) == std::optional<std::string>("-"))
        out.write(complementary_strand(seq));
      else
        out.write(seq);
      out.write("\n");
      ++report.rna_sequences;
    }
  }
  out.flush();
  std::sort(s16.begin(), s16.end());
  std::sort(s23.begin(), s23.end());
  report.snps_16s = s16.size();
  report.snps_23s = s23.size();
  write_snp_file(db_dir / "16s_rRNA.txt", s16);
  write_snp_file(db_dir / "23s_rRNA.txt", s23);
  out.commit();
}

}  // namespace

fs::path write_fasta_from_json_rna(const fs::path& db_dir, const fs::path& card_dir, BuildReport& report) {
  const fs::path fasta = db_dir / "rnadb.fsa";
  if (built_before(fasta)) return fasta;
  write_rna_fasta(db_dir, fasta, rna_models_of(CardJson::load(card_dir / "card.json")), report);
  return fasta;
}

BuildReport build_databases(const fs::path& db_dir, const fs::path& card_dir) {
  // Every file the build may write, checked against card.json first (its own name or a link).
  std::vector<fs::path> outputs;
  for (const char* f : {"proteindb.fsa", ".ncbirc", "protein.db.pin", "protein.db.psq", "protein.db.phr",
                        "protein.db.pin.sha256", "protein.db.psq.sha256", "protein.db.phr.sha256",
                        "protein.db.pin.set.sha256", "protein.db.psdb", "rnadb.fsa", "16s_rRNA.txt", "23s_rRNA.txt"})
    outputs.push_back(db_dir / f);
  base::refuse_outputs_over_inputs({card_dir / "card.json"}, outputs);
  BuildReport report;
  // card.json is read once for both references (a load of the 6 MB document cost as much as a
  // small run's search): the protein references' load keeps only the rRNA models, as the whole
  // document held through the two database builds would raise their memory, and the rRNA
  // references are made from them after the builds, as before.
  std::optional<RnaModels> rna;
  const fs::path protein_fasta = db_dir / "proteindb.fsa";
  if (!built_before(protein_fasta)) {
    const CardJson card = CardJson::load(card_dir / "card.json");
    write_protein_fasta(protein_fasta, card, report);
    rna = rna_models_of(card);
  }
  make_lsearch_database(db_dir);
  make_protscan_database(db_dir);
  const fs::path rna_fasta = db_dir / "rnadb.fsa";
  if (!built_before(rna_fasta)) {
    if (!rna) rna = rna_models_of(CardJson::load(card_dir / "card.json"));
    write_rna_fasta(db_dir, rna_fasta, *rna, report);
  }
  return report;
}

}  // namespace orvan::cardmatch
