/*
 * Fills a sample's results document from the files the stages left on disk. Whether classification
 * was skipped and whether the input was already assembled are settled first, because they decide
 * which files are read and which warnings apply. The file entries, quality values and typing rows
 * follow, then the warnings, which read back the typing rows, and last the stage statuses.
 * Provenance and evidence name files by the ids given in the file entries, so an id must be
 * changed in both places.
 */
#include "ready/results_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <orvan/base/json.hpp>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnostic/marker_rows.hpp"
#include "diagnostic/stage_import.hpp"
#include "orvan/base/error.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/detector_import.hpp"
#include "ready/result_file_entry.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "reports/unicode_text.hpp"
#include "runner/file_text.hpp"
#include "taxonomy/taxonomy_call.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

using Json = nlohmann::json;

// The sentences with placeholders are formatted through fmt::runtime, so their arguments are not
// checked at compile time. A placeholder added, removed or moved here needs the same change in the
// fmt::format call, or fmt throws its own exception type, which is not base::Error.
constexpr const char* kSkippedMemory =
    "Taxsorter non exécuté : budget mémoire inférieur à l’estimation prudente pour cette base. Classification "
    "taxonomique non évaluée. Annotwell exécuté sans genre ni espèce déduits de Taxsorter ; les autres étapes "
    "conservent leurs propres résultats.";
// The species retained, its share with one decimal and what the share counts ("bases assemblées"
// or "lectures classées"), then the organism the marker finder is given.
constexpr const char* kSpeciesRetained =
    "Espèce retenue : {} ({:.1f} % des {} ; espèce la plus abondante du genre dominant selon Taxsorter). Utilisée "
    "pour Annotwell, MarkerHuntPlus (--organism {}) et MutScan.";
// The genus form's share is taken within what is classified at genus rank, beside the share the
// database classified at all.
constexpr const char* kGenusRetained =
    "Genre retenu : {} ({:.1f} % des {} classées au rang du genre ; {:.1f} % {} par Taxsorter ; aucune espèce "
    "dominante). Utilisé pour Annotwell, MarkerHuntPlus (--organism {}) et MutScan.";
constexpr const char* kSpeciesUnidentified =
    "Espèce non identifiée : {:.1f} % {} par Taxsorter, moins que les {:.0f} % requis pour nommer une espèce (espèce "
    "absente de la base ou échantillon inconnu). Annotwell, MarkerHuntPlus et MutScan s’exécutent sans organisme.";
constexpr const char* kExpectedSpecies =
    "Espèce attendue selon la demande : {} ; espèce identifiée par Taxsorter : {}.";
constexpr const char* kNoTypingScheme =
    "Typage MLST non réalisé : aucun schéma installé pour {} (schémas installés : {}).";
// The placeholders take the article, the scheme names, a plural "s", the species and the installed
// list. One scheme reads "les loci du schéma ecoli, installé pour ...", two read "les loci des
// schémas ecoli, ecoli_achtman_4, installés pour ...".
constexpr const char* kTypingLociNotFound =
    "Typage MLST non réalisé : les loci {} {}, installé{} pour {}, n’ont pas été trouvés dans l’assemblage (schémas "
    "installés : {}).";
constexpr const char* kSpeciesNone =
    "Espèce non déterminée : aucune lecture ou base classée au rang du genre par Taxsorter. Annotwell, MarkerHuntPlus "
    "et MutScan s’exécutent sans organisme.";
constexpr const char* kMixedGenera =
    "Le genre dominant ({}) ne couvre que {:.0f} % des bases classées : l’assemblage fourni pourrait ne pas provenir "
    "d’un isolat unique.";
constexpr const char* kFastaAssembled =
    "Entrée FASTA déjà assemblée : ReadLens, readscrub, GraphAsm et la synthèse Reportfold des reads ne sont pas "
    "applicables. Filtrage, qualité des contigs, annotation et typage exécutés directement ; classification "
    "lorsqu’elle est activée.";
constexpr const char* kChainDetectors =
    "Détecteurs ORVAN exécutés : MarkerHuntPlus, REFHITS (lectures), ContigScreen (ResFinder, PlasmidFinder, CARD, "
    "NCBI, VFDB), CARDMATCH et MutScan lorsque l’espèce est prise en charge. Les détections sont des enregistrements "
    "bruts par outil, sans dédoublonnage ; le catalogue clinique validé reste à compléter.";
constexpr const char* kChainNoDetection =
    "Chaîne disponible exécutée ; aucun détecteur ARG configuré. Le catalogue clinique validé reste à compléter.";
constexpr const char* kChainMarkerOnly =
    "MarkerHuntPlus exécuté en complément de la chaîne disponible. Les autres détecteurs ARG, la découverte de "
    "nouveaux ARG et le catalogue clinique validé restent à compléter.";
constexpr const char* kTable2asn =
    "Les fichiers GenBank/Sequin utilisent table2asn : certaines métadonnées diffèrent de tbl2asn. Les annotations "
    "sources sont conservées dans les fichiers GFF/TBL.";
constexpr const char* kOptionalAnnotwell =
    "Au moins une dépendance optionnelle Annotwell (minced ou tbl2asn) non configurée ; sorties correspondantes non "
    "annoncées.";

struct MetricUnit {
  const char* name;
  const char* unit;
};
// Names are compared exactly with the report's first column, and report lines with another name
// are ignored. The name also becomes part of the metric's key, as in "asmqual.N50", so changing it
// changes the document.
constexpr MetricUnit kQualityMetrics[] = {{"# contigs", "count"}, {"L50", "count"},       {"N50", "bp"},
                                          {"N90", "bp"},          {"Total length", "bp"}, {"Largest contig", "bp"},
                                          {"GC (%)", "%"}};

// The error_code overload makes a missing or inaccessible path answer false instead of throwing,
// which is what the optional files rely on.
bool is_plain_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A value that is no object, a missing key and a member that is not text all answer false, so
// callers can test entries of unknown shape without checking them first.
bool text_member_is(const Json& object, const char* key, std::string_view value) {
  if (!object.is_object()) return false;
  auto found = object.find(key);
  return found != object.end() && found->is_string() && found->get<std::string>() == value;
}

Json warning(const std::string& code, Json file_ids, const std::string& message) {
  return Json{{"code", code}, {"file_ids", std::move(file_ids)}, {"message", message}};
}

// Keeps the rows whose rank code is exactly "S"; a code such as "S1" is passed over. The
// percentage is parsed for kept rows alone, while the field count is checked on each line,
// whatever its rank.
Json reads_taxonomy(const std::filesystem::path& report) {
  std::string text = read_utf8_file(report);
  Json list = Json::array();
  std::uint64_t number = 0;
  for (auto line : text_lines(text)) {
    // Counted before any row is skipped, so the provenance gives the line's position in the
    // report, starting at 1, and not its position in the list.
    ++number;
    auto fields = split_tabs(line, 6);
    if (fields.size() < 6) throw base::Error("Ligne Taxsorter invalide");
    if (fields[3] != "S") continue;
    double percent = 0;
    if (!parse_float_literal(trim_ascii(fields[0]), percent)) throw base::Error("Pourcentage Taxsorter invalide");
    // The finite test is needed as well as the range: NaN compares false with both bounds and
    // would pass them.
    if (!std::isfinite(percent) || percent < 0 || percent > 100)
      throw base::Error("Pourcentage Taxsorter hors domaine");
    list.push_back(Json{{"clade_percent", percent},
                        {"name", trim_ascii(fields[5])},
                        {"provenance", Json{{"field", nullptr}, {"file_id", "taxsorter-source"}, {"line", number}}},
                        {"taxon_id", std::string(fields[4])}});
  }
  return list;
}

// Parsing the field as JSON keeps its number type: "52" stays an integer and "50.7" a
// floating-point number. "-" and "null" both give null. Text such as "1,234" fails to parse, and
// "true" parses but is refused as not numeric.
Json quality_value(std::string_view field) {
  if (field == "-") return nullptr;
  Json value;
  try {
    value = Json::parse(field);
  } catch (const nlohmann::json::exception&) {
    throw base::Error("Valeur ASMQUAL invalide");
  }
  if (!value.is_number() && !value.is_null()) throw base::Error("Mesure ASMQUAL non numérique");
  return value;
}

void add_quality_metrics(const std::filesystem::path& report, Json& document) {
  std::string text = read_utf8_file(report);
  std::uint64_t number = 0;
  for (auto line : text_lines(text)) {
    ++number;
    auto fields = split_tabs(line);
    const MetricUnit* metric = nullptr;
    for (const auto& m : kQualityMetrics) {
      if (fields[0] == m.name) metric = &m;
    }
    if (!metric) continue;
    // A report on one assembly has a name and one value per line. A second assembly would add a
    // column, and nothing here could say which value belongs to the sample.
    if (fields.size() != 2) throw base::Error("Rapport ASMQUAL multi-assemblages non pris en charge");
    Json value = quality_value(fields[1]);
    // Looking up a missing key inserts null, which then fails the array test, so the caller must
    // have put the "quality" array there. Rows are appended: a second run on the same document
    // would double them.
    Json& quality = document["quality"];
    if (!quality.is_array()) throw base::Error("Qualité invalide");
    quality.push_back(
        Json{{"key", std::string("asmqual.") + metric->name},
             {"provenance", Json{{"field", metric->name}, {"file_id", "asmqual-source"}, {"line", number}}},
             {"unit", metric->unit},
             {"value", std::move(value)}});
  }
}

// Column 1 is not kept, column 2 is the scheme, column 3 the sequence type, and each later column
// one allele. A line "x, ecoli, 131, adk(53), fumC(40)", split at tabs, gives scheme "ecoli", type
// "131" and two alleles. Three columns are enough and give an empty allele list.
Json typing_rows(const std::filesystem::path& table) {
  std::string text = read_utf8_file(table);
  Json rows = Json::array();
  std::uint64_t number = 0;
  for (auto line : text_lines(text)) {
    ++number;
    auto fields = split_tabs(line);
    if (fields.size() < 3) throw base::Error("Résultat MLST invalide");
    Json alleles = Json::array();
    for (size_t i = 3; i < fields.size(); ++i) alleles.push_back(std::string(fields[i]));
    rows.push_back(Json{{"alleles", std::move(alleles)},
                        {"provenance", Json{{"field", nullptr}, {"file_id", "mlst-source"}, {"line", number}}},
                        {"scheme", std::string(fields[1])},
                        {"sequence_type", fields[2] == "-" ? Json(nullptr) : Json(std::string(fields[2]))}});
  }
  return rows;
}

// A species name as written in a request or a call: case, underscores and surrounding blanks
// aside ("klebsiella_pneumoniae" is Klebsiella pneumoniae).
std::string species_key(std::string_view name) {
  std::string key(trim_unicode(name));
  // Only A to Z are lowered, so the bytes of an accented UTF-8 letter pass unchanged.
  for (char& c : key) {
    if (c == '_') c = ' ';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The typing schemes of the bundle's typing database, in name order.
std::vector<std::string> installed_schemes(const Request& request) {
  std::vector<std::string> names;
  if (request.ready_pipeline) {
    // Without a pipeline or an "mlst" database the list stays empty, and the warnings then say
    // "aucun".
    if (auto db = request.ready_pipeline->databases.find("mlst"); db != request.ready_pipeline->databases.end()) {
      std::error_code ec;
      // A folder that cannot be opened sets ec and gives an end iterator, so the result is an
      // empty list and not an exception. Incrementing with ec likewise ends the loop on a read
      // error, keeping the names found so far.
      for (std::filesystem::directory_iterator it(db->second.directory / "pubmlst", ec), end; !ec && it != end;
           it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    }
  }
  // The order of directory iteration is unspecified; sorting makes the warning text the same from
  // run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The installed schemes of a species ("Klebsiella pneumoniae"): schemes are named after the
// genus's initial and the epithet ("kpneumoniae") or after the genus ("klebsiella"), with an
// optional suffix after "_" ("ecoli_achtman_4").
std::vector<std::string> schemes_of_species(const std::vector<std::string>& installed, std::string_view species) {
  // For "Klebsiella pneumoniae subsp. x" the key's first space is at 10 and the next at 21, so the
  // epithet is the 10 characters from 11 and the candidates are "klebsiella" and "kpneumoniae". A
  // name without a space gives the genus alone, because substr up to npos takes the whole key.
  const std::string key = species_key(species);
  const std::size_t space = key.find(' ');
  const std::string genus = key.substr(0, space);
  std::vector<std::string> names{genus};
  if (space != std::string::npos && !genus.empty()) {
    const std::size_t end = key.find(' ', space + 1);
    names.push_back(genus.substr(0, 1) + key.substr(space + 1, end == std::string::npos ? end : end - space - 1));
  }
  std::vector<std::string> out;
  for (const auto& scheme : installed) {
    for (const auto& name : names) {
      // The name must fill the scheme or be followed by "_": "ecoli" accepts "ecoli" and
      // "ecoli_achtman_4" but not "ecolix". The empty test matters when no species was called,
      // since an empty prefix matches every scheme.
      if (!name.empty() && scheme.rfind(name, 0) == 0 && (scheme.size() == name.size() || scheme[name.size()] == '_')) {
        out.push_back(scheme);
        // Stops after the first matching name, so a scheme is listed once even if both candidates
        // fit it.
        break;
      }
    }
  }
  return out;
}

// Zero stands both for a missing or non-numeric member and for a measured zero. A caller that must
// tell an absent member apart has to look for the key itself, as the test for an unidentified
// species does.
double number_or_zero(const Json& document, const char* key) {
  auto found = document.find(key);
  if (found == document.end() || !found->is_number()) return 0;
  return found->get<double>();
}

bool stage_not_run(const Json& document, const char* id) {
  auto stages = document.find("stages");
  if (stages == document.end() || !stages->is_array()) return false;
  for (const auto& stage : *stages) {
    if (text_member_is(stage, "id", id) && text_member_is(stage, "execution_status", "not_run")) return true;
  }
  return false;
}

}  // namespace

// The caller must supply "files", "warnings" and "stages" as arrays; each is checked when its step
// is reached, after earlier steps have already changed the document. Statuses in "stages" must be
// final by then, because "not_run" drives both the classification state and the wording of the
// species warning.
void build_results_document(const Request& request, const std::filesystem::path& sample_folder,
                            const std::string& sample_id, Json& document) {
  // These paths repeat the ones the stage commands write to, such as
  // SamplePaths::taxsorter_report, so a name changed on one side must be changed on the other.
  const std::filesystem::path report = sample_folder / "01_qc" / "taxsorter" / (sample_id + "_taxsorter.report");
  const std::filesystem::path output = sample_folder / "01_qc" / "taxsorter" / (sample_id + "_taxsorter.out");
  const std::filesystem::path species_call = sample_folder / "taxonomie.json";
  const std::filesystem::path quality_report = sample_folder / "02_assembly" / "asmqual" / "report.tsv";
  const std::filesystem::path typing_table = sample_folder / "03_annotation" / "mlst" / (sample_id + "_mlst.tsv");
  const std::filesystem::path qc_report =
      sample_folder / "01_qc" / "reportfold" / (sample_id + "_reportfold_report.html");

  // 1. Classification state.
  bool skipped = false;
  if (auto stages = document.find("stages"); stages != document.end() && stages->is_array()) {
    for (const auto& stage : *stages) {
      if (text_member_is(stage, "id", "taxsorter") && text_member_is(stage, "execution_status", "not_run"))
        skipped = true;
    }
  }
  bool fasta = false;
  for (const auto& sample : request.samples) {
    if (sample.sample_id == sample_id && sample.input_kind == "fasta") fasta = true;
  }

  // 2. Taxonomy list.
  if (skipped) {
    document["taxonomy"] = Json::array();
  } else if (!fasta) {
    // For reads, the percentages are taken from the report as they stand. An assembly goes through
    // summarise_taxonomy below, which is given the classifier's output as well as the report's
    // rows.
    document["taxonomy"] = reads_taxonomy(report);
  } else {
    auto rows = parse_taxonomy_output(read_utf8_file(report));
    std::string output_text = read_utf8_file(output);
    document["taxonomy"] = taxa_to_json(summarise_taxonomy(rows, output_text));
  }

  // 3. File entries.
  Json& files = document["files"];
  // A missing "files" member was just inserted as null by the lookup, so it ends here too.
  if (!files.is_array()) throw base::Error("Fichiers résultats invalides");
  if (!skipped) {
    files.push_back(result_file_entry(sample_folder, report, "taxsorter-source", "taxonomy"));
    if (fasta) files.push_back(result_file_entry(sample_folder, output, "taxsorter-output-source", "taxonomy"));
  }
  std::optional<Json> call_document;
  // Files tested with is_plain_file are optional and left out without a word. The classifier's
  // files, the quality report and the typing table are not tested, so result_file_entry throws
  // when one of them is absent.
  if (is_plain_file(species_call)) {
    files.push_back(result_file_entry(sample_folder, species_call, "species-call", "taxonomy"));
    call_document = json::parse_json_file(species_call);
  }
  files.push_back(result_file_entry(sample_folder, quality_report, "asmqual-source", "quality"));
  files.push_back(result_file_entry(sample_folder, typing_table, "mlst-source", "typing"));
  if (is_plain_file(qc_report))
    files.push_back(result_file_entry(sample_folder, qc_report, "reportfold-report", "quality"));
  // "gbk" and "sqn" are expected from the annotation command only when "tbl2asn" is configured, so
  // their absence is normal.
  for (const char* extension : {"gff", "txt", "fna", "faa", "ffn", "tbl", "gbk", "sqn"}) {
    auto path = sample_folder / "03_annotation" / "annotwell" / (sample_id + "." + extension);
    if (is_plain_file(path)) {
      files.push_back(result_file_entry(sample_folder, path, std::string("annotwell-") + extension, "annotation"));
    }
  }

  // 4. and 5. Assembly quality and typing.
  add_quality_metrics(quality_report, document);
  // Replaces any earlier typing list, whereas the quality metrics are appended to theirs.
  document["typing"] = typing_rows(typing_table);

  // 6. Warnings.
  Json& warnings = document["warnings"];
  if (!warnings.is_array()) throw base::Error("Avertissements invalides");
  // Drops the "bounded_pipeline_profile" warning and moves the others over in their order. The
  // moved-from entries vanish when the list is replaced.
  Json kept = Json::array();
  for (auto& w : warnings) {
    if (!text_member_is(w, "code", "bounded_pipeline_profile")) kept.push_back(std::move(w));
  }
  warnings = std::move(kept);
  if (skipped) warnings.push_back(warning("taxsorter_skipped_memory", Json::array(), kSkippedMemory));
  // A classifier that ran and classified nothing gives no call (and no "taxonomie.json"): the
  // sample is not identified, with its 0 % classified, and the evidence is the classifier's report.
  const bool nothing_classified = !skipped && !call_document;
  // The report can serve as evidence here because its file entry is added whenever classification
  // was not skipped. When it was skipped and no call exists, this value goes unused.
  const Json call_evidence = Json::array({nothing_classified ? "taxsorter-source" : "species-call"});
  if (nothing_classified) {
    // Stands in for the call file so that the wording below has one path. The name is empty and
    // the fraction is present, not merely missing, which is what the test for an unidentified
    // species needs.
    call_document = Json{{"basis", fasta ? "contig_bases" : "reads"}, {"name", ""}, {"classified_fraction", 0}};
  }
  if (call_document) {
    const Json& call = *call_document;
    const bool contigs = text_member_is(call, "basis", "contig_bases");
    const std::string unit = contigs ? "bases assemblées" : "lectures";
    // The classified share said is the one the identification weighed: an assembly's k-mers when
    // the classifier listed them, else its bases or the sample's reads.
    const auto kmer_share = call.find("classified_kmer_fraction");
    const bool kmers = contigs && kmer_share != call.end() && kmer_share->is_number();
    const std::string classified_unit = kmers     ? "des k-mers de l’assemblage classés"
                                        : contigs ? "des bases assemblées classées"
                                                  : "des lectures classées";
    const char* evidence_key = kmers ? "classified_kmer_fraction" : "classified_fraction";
    std::string organism = "aucun (détection générique)";
    if (auto found = call.find("markerhunt_organism"); found != call.end() && found->is_string()) {
      organism = found->get<std::string>();
    }
    const double classified = number_or_zero(call, evidence_key) * 100;
    std::string message;
    auto name = call.find("name");
    const std::string called = name != call.end() && name->is_string() ? name->get<std::string>() : std::string();
    // The key must be present, since number_or_zero would turn a missing share into 0 and the
    // message would then state a percentage nobody measured. An empty name without the share, or
    // with enough classified, gets the sentence about nothing classified at genus rank.
    if (called.empty() && call.find(evidence_key) != call.end() &&
        number_or_zero(call, evidence_key) < kMinimumClassifiedFraction) {
      message = fmt::format(fmt::runtime(kSpeciesUnidentified), classified, classified_unit,
                            kMinimumClassifiedFraction * 100);
    } else if (called.empty()) {
      message = kSpeciesNone;
    } else if (!called.ends_with(" sp.")) {
      // The ending " sp." marks a call that stops at the genus, as in "Klebsiella sp.", and takes
      // the other sentence. Shares are fractions in the call: 0.874 is written as "87.4 %".
      message = fmt::format(fmt::runtime(kSpeciesRetained), called, number_or_zero(call, "share") * 100,
                            contigs ? "bases assemblées" : "lectures classées", organism);
    } else {
      message = fmt::format(fmt::runtime(kGenusRetained), called, number_or_zero(call, "share") * 100, unit, classified,
                            classified_unit, organism);
    }
    // The sentence names the mutation finder among the species' users; when it was left out, its
    // stage says why and the sentence does not claim it.
    if (stage_not_run(document, "mutscan")) {
      // The claims are searched as exact text, so they must follow any rewording of the species
      // sentences; one that no longer matches leaves the message unchanged. The first occurs in
      // the two "retenu" sentences, the second in the two without an organism, where "Annotwell,
      // MarkerHuntPlus et MutScan s’exécutent" becomes "Annotwell et MarkerHuntPlus s’exécutent".
      for (const std::string_view claim :
           {std::string_view(" et MutScan."), std::string_view(", MarkerHuntPlus et MutScan s’exécutent")}) {
        if (auto at = message.find(claim); at != std::string::npos) {
          const bool sentence_end = claim.back() == '.';
          message.replace(at, claim.size(),
                          sentence_end ? ". MutScan non exécuté (voir son étape)." : " et MarkerHuntPlus s’exécutent");
        }
      }
    }
    warnings.push_back(warning("species_call", call_evidence, message));
    if (fasta) {
      auto share = call.find("dominant_genus_share");
      // A share of 0.42 warns with "42 %"; exactly 0.5 does not warn, and neither does a call
      // without the member.
      if (share != call.end() && share->is_number() && share->get<double>() < 0.5) {
        std::string genus;
        if (auto g = call.find("dominant_genus"); g != call.end() && g->is_string()) genus = g->get<std::string>();
        warnings.push_back(warning("assembly_mixed_genera", call_evidence,
                                   fmt::format(fmt::runtime(kMixedGenera), genus, share->get<double>() * 100)));
      }
    }
  }
  // A blank expected species counts as none. Without a call, as when classification was skipped
  // and left no call file, there is nothing to compare and no mismatch is reported.
  if (call_document && request.expected_species && !trim_unicode(*request.expected_species).empty()) {
    std::string called;
    if (auto name = call_document->find("name"); name != call_document->end() && name->is_string())
      called = name->get<std::string>();
    // Compared by key, so "klebsiella_pneumoniae" agrees with "Klebsiella pneumoniae". A
    // genus-only call such as "Klebsiella sp." differs from it, and so does an empty name, which
    // is shown as "non identifiée".
    if (species_key(*request.expected_species) != species_key(called)) {
      warnings.push_back(warning("expected_species_mismatch", call_evidence,
                                 fmt::format(fmt::runtime(kExpectedSpecies), trim_unicode(*request.expected_species),
                                             called.empty() ? std::string("non identifiée") : called)));
    }
  }
  for (const Json& row : document["typing"]) {
    if (!text_member_is(row, "scheme", "-")) continue;
    std::string called;
    if (call_document)
      if (auto name = call_document->find("name"); name != call_document->end() && name->is_string())
        called = name->get<std::string>();
    const std::vector<std::string> installed = installed_schemes(request);
    const std::string listed = installed.empty() ? std::string("aucun") : joined(installed);
    // No scheme is said to be missing when the species has one: its loci were not found.
    const std::vector<std::string> own = schemes_of_species(installed, called);
    // An empty species name yields no candidate scheme and therefore comes here too, with "cet
    // échantillon (espèce non identifiée)" in place of the name.
    if (own.empty()) {
      warnings.push_back(warning(
          "mlst_no_scheme", Json::array({"mlst-source"}),
          fmt::format(fmt::runtime(kNoTypingScheme),
                      called.empty() ? std::string("cet échantillon (espèce non identifiée)") : called, listed)));
    } else {
      const bool several = own.size() > 1;
      warnings.push_back(warning("mlst_loci_not_found", Json::array({"mlst-source"}),
                                 fmt::format(fmt::runtime(kTypingLociNotFound), several ? "des schémas" : "du schéma",
                                             joined(own), several ? "s" : "", called, listed)));
    }
    // One warning is enough for the sample, however many rows lack a scheme.
    break;
  }
  if (fasta) warnings.push_back(warning("fasta_already_assembled", Json::array(), kFastaAssembled));
  // Exactly one of three chain statements is added: the full detector set, no detection, or the
  // marker finder alone. With the catalogue, each screening set that is not installed adds its own
  // warning, whose code contains the set's name.
  if (detector_catalogue(request)) {
    warnings.push_back(warning("ready_chain_detectors", Json::array(), kChainDetectors));
    for (auto set : SCREENING_DATABASES) {
      if (!screening_set_installed(*request.ready_pipeline, set)) {
        warnings.push_back(warning("contigscreen_" + std::string(set) + "_not_run", Json::array(),
                                   screening_set_missing_reason(set) + " : étape non exécutée, aucune détection."));
      }
    }
  } else if (!request.tools.markerhunt) {
    warnings.push_back(warning("ready_chain_no_arg_detection", Json::array(), kChainNoDetection));
  } else {
    warnings.push_back(warning("ready_chain_markerhunt_only", Json::array(), kChainMarkerOnly));
  }

  // 7. Result statuses of the typing, quality and classification stages.
  Json& stages = document["stages"];
  if (!stages.is_array()) throw base::Error("Étapes invalides");
  for (auto& stage : stages) {
    // Ties each stage to the file entry its results came from. Stages with another id keep what
    // they had.
    const char* source = text_member_is(stage, "id", "mlst")        ? "mlst-source"
                         : text_member_is(stage, "id", "asmqual")   ? "asmqual-source"
                         : text_member_is(stage, "id", "taxsorter") ? "taxsorter-source"
                                                                    : nullptr;
    if (!source) continue;
    if (text_member_is(stage, "execution_status", "not_run")) {
      stage["result_status"] = "missing";
    } else {
      // "parsed" holds because a failure in reading these files would have thrown before this
      // step. A stage that did not run gets no file id, which matters for the classifier: its
      // report has no entry when it was skipped.
      stage["result_status"] = "parsed";
      stage["file_ids"] = Json::array({source});
    }
  }

  // 8. Detector tables.
  import_detector_tables(sample_folder, sample_id, document);

  // 9. Annotation dependencies.
  if (!request.ready_pipeline) throw base::Error("Configuration de la chaîne ORVAN à dix étapes absente");
  // The looser "contains" tests below look at configuration alone, not at whether the annotation
  // produced the matching files.
  const auto& tools = request.ready_pipeline->tools;
  Json& final_warnings = document["warnings"];
  // The tool is configured under the key "tbl2asn" even when the program is table2asn, so the
  // version text is what tells them apart.
  if (auto tbl2asn = tools.find("tbl2asn");
      tbl2asn != tools.end() && tbl2asn->second.version.find("table2asn") != std::string::npos) {
    final_warnings.push_back(warning("table2asn_conversion", Json::array(), kTable2asn));
  }
  // One missing tool is enough. This warning and the conversion one can appear together, when
  // table2asn is configured but minced is not.
  if (!tools.contains("minced") || !tools.contains("tbl2asn")) {
    final_warnings.push_back(warning("optional_annotwell_dependencies", Json::array(), kOptionalAnnotwell));
  }
}

}  // namespace orvan::engine
