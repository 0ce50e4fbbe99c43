/*
 * Fills a JSON results document from a sample folder and checks each part that
 * build_results_document writes: taxonomy, files, quality, typing, warnings and stage states.
 * Sample1 lays down a folder of valid reports and document() gives the skeleton to be filled in
 * place; a test changes one or more inputs before the call. The messages are compared word for
 * word, because they state which evidence was used and which programs ran without an organism.
 * Warning order matters too, since many checks find an entry by its position. Bad input shows up
 * as a base::Error, which Sample1::error turns into text.
 */
#include "ready/results_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "ready_support.hpp"
#include "records/request.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ready_testing::fixture;
using ready_testing::slurp;
using ready_testing::spit;
using ready_testing::TempDir;

// A sample whose reports are all readable, so a test only writes or removes what it is about.
// There is no taxonomie.json by default, so a test that wants a species call adds one. dir is
// declared before folder because folder is initialised from dir.path and members are built in
// declaration order.
struct Sample1 {
  TempDir dir;
  fs::path folder;
  Request request;

  explicit Sample1(const std::string& kind = "fastq_paired") : folder(dir.path / "S1") {
    request.samples.push_back(Sample{"S1", kind, {}});
    // An empty pipeline is enough for the build to go ahead. With none at all, it is refused with
    // the error checked in BadInputs.
    request.ready_pipeline = ReadyPipeline{};
    spit(folder / "01_qc/taxsorter/S1_taxsorter.report", slurp(fixture("taxsorter_pure.report")));
    spit(folder / "01_qc/taxsorter/S1_taxsorter.out", slurp(fixture("taxsorter_contigs.out")));
    // The first row is a header naming one assembly, and the four metrics follow. The "-" for N50
    // is a value the report does not give, and it must come out as null rather than as an error.
    spit(folder / "02_assembly/asmqual/report.tsv",
         "Assembly\tS1_filtered\n# contigs\t87\nN50\t-\nGC (%)\t51.23\nTotal length\t4800000\n");
    // One line without a header: file, scheme, sequence type, then one column for each allele.
    spit(folder / "03_annotation/mlst/S1_mlst.tsv", "S1_filtered.fasta\tecoli\t11\tadk(1)\tfumC(2)\n");
  }

  // The document as it stands before the build. Every stage starts as "not_imported" with no
  // files, so a later "parsed" or "missing" is the builder's work. There is no mutscan stage here;
  // tests that need one append it.
  json document(bool taxsorter_skipped = false) const {
    json stages = json::array();
    for (const char* id : {"readscrub", "taxsorter", "asmqual", "mlst", "annotwell"}) {
      bool skip = taxsorter_skipped && std::string(id) == "taxsorter";
      stages.push_back({{"id", id},
                        {"execution_status", skip ? "not_run" : "completed"},
                        {"result_status", "not_imported"},
                        {"file_ids", json::array()}});
    }
    // The warnings start with two bounded_pipeline_profile entries around a readscrub_note. The
    // builder drops both of the former and keeps the note, which is why readscrub_note is at index
    // 0 in the checks and the first new warning at index 1.
    return json{
        {"files", json::array()},
        {"detections", json::array()},
        {"stages", stages},
        {"quality", json::array()},
        {"warnings",
         json::array({json{{"code", "bounded_pipeline_profile"}, {"file_ids", json::array()}, {"message", "x"}},
                      json{{"code", "readscrub_note"}, {"file_ids", json::array()}, {"message", "y"}},
                      json{{"code", "bounded_pipeline_profile"}, {"file_ids", json::array()}, {"message", "z"}}})},
        {"summary", json::object()}};
  }

  // Takes the document by reference, since the build writes into it. An empty result means the
  // build succeeded.
  std::string error(json& doc) const {
    try {
      build_results_document(request, folder, "S1", doc);
    } catch (const base::Error& e) {
      return e.what();
    }
    return "";
  }
};

std::vector<std::string> codes(const json& doc) {
  std::vector<std::string> out;
  for (const auto& w : doc["warnings"]) out.push_back(w["code"]);
  return out;
}

// Returns a reference into doc, so doc must outlive it. An unknown id throws, which fails the test
// at once instead of yielding an empty entry that could pass a comparison.
const json& stage(const json& doc, const std::string& id) {
  for (const auto& s : doc["stages"]) {
    if (s["id"] == id) return s;
  }
  throw std::runtime_error(id);
}

// The full path for a read sample: each optional file is present, and each part of the document is
// checked against the reports that fed it.
TEST(ResultsDocument, ReadSampleWithEverything) {
  Sample1 s;
  spit(s.folder / "taxonomie.json",
       R"({"basis": "reads", "name": "Escherichia coli", "genus": "Escherichia", "species": "coli", "share": 0.9734,
           "classified_fraction": 0.9512, "markerhunt_organism": "Escherichia"})");
  spit(s.folder / "01_qc/reportfold/S1_reportfold_report.html", "<html/>");
  spit(s.folder / "03_annotation/annotwell/S1.gff", "##gff-version 3\n");
  spit(s.folder / "03_annotation/annotwell/S1.fna", ">c\n");
  spit(s.folder / "04_arg_detection/mutscan/MutScan_table.txt", slurp(fixture("mutscan.txt")));
  json doc = s.document();
  build_results_document(s.request, s.folder, "S1", doc);

  ASSERT_EQ(doc["taxonomy"].size(), 2u);
  // The provenance line counts from 1 in the classifier's report, so 6 is its sixth line. The
  // taxon id is kept as a string and the percentage as a number.
  EXPECT_EQ(doc["taxonomy"][0],
            (json{{"clade_percent", 88.0},
                  {"name", "Escherichia coli"},
                  {"provenance", {{"field", nullptr}, {"file_id", "taxsorter-source"}, {"line", 6}}},
                  {"taxon_id", "562"}}));
  std::vector<std::string> ids;
  for (const auto& f : doc["files"]) ids.push_back(f["id"]);
  // Files are listed in a fixed order, and the optional ones appear because they were written
  // above. S1_taxsorter.out is on disk too but gets no entry for a read sample, as its taxa come
  // from the report.
  EXPECT_EQ(ids, (std::vector<std::string>{"taxsorter-source", "species-call", "asmqual-source", "mlst-source",
                                           "reportfold-report", "annotwell-gff", "annotwell-fna", "mutscan-source"}));
  ASSERT_EQ(doc["quality"].size(), 4u);
  EXPECT_EQ(doc["quality"][0],
            (json{{"key", "asmqual.# contigs"},
                  {"provenance", {{"field", "# contigs"}, {"file_id", "asmqual-source"}, {"line", 2}}},
                  {"unit", "count"},
                  {"value", 87}}));
  // The N50 entry stays in the list with a null value, so the four metrics keep their positions.
  EXPECT_TRUE(doc["quality"][1]["value"].is_null());
  EXPECT_EQ(doc["quality"][2]["value"], 51.23);
  EXPECT_EQ(doc["quality"][2]["unit"], "%");
  EXPECT_EQ(doc["typing"],
            json::array({json{{"alleles", {"adk(1)", "fumC(2)"}},
                              {"provenance", {{"field", nullptr}, {"file_id", "mlst-source"}, {"line", 1}}},
                              {"scheme", "ecoli"},
                              {"sequence_type", "11"}}}));
  // New warnings follow the surviving note. No detector is configured in this request, hence
  // ready_chain_no_arg_detection.
  EXPECT_EQ(codes(doc), (std::vector<std::string>{"readscrub_note", "species_call", "ready_chain_no_arg_detection",
                                                  "optional_annotwell_dependencies"}));
  // The percentage is the share, 0.9734, printed with one decimal as 97.3. The classified
  // fraction, 0.9512, is not the figure quoted here.
  EXPECT_EQ(
      doc["warnings"][1]["message"],
      "Espèce retenue : Escherichia coli (97.3 % des lectures classées ; espèce la plus abondante du genre dominant "
      "selon Taxsorter). Utilisée pour Annotwell, MarkerHuntPlus (--organism Escherichia) et MutScan.");
  EXPECT_EQ(stage(doc, "mlst")["result_status"], "parsed");
  EXPECT_EQ(stage(doc, "asmqual")["file_ids"], json::array({"asmqual-source"}));
  EXPECT_EQ(stage(doc, "taxsorter")["file_ids"], json::array({"taxsorter-source"}));
  // Listing annotwell's files does not count as importing its results, so the stage state stays as
  // it was.
  EXPECT_EQ(stage(doc, "annotwell")["result_status"], "not_imported");
  EXPECT_EQ(doc["summary"]["raw_records"], 1);
}

// The species sentence does not claim the mutation finder used the species when its stage was
// left out; the stage's own entry says why.
TEST(ResultsDocument, SkippedMutationFinderIsNotClaimedAsASpeciesUser) {
  Sample1 s;
  spit(s.folder / "taxonomie.json",
       R"({"basis": "reads", "name": "Klebsiella variicola", "share": 0.61, "classified_fraction": 0.9,)"
       R"( "markerhunt_organism": "Klebsiella"})");
  json doc = s.document();
  doc["stages"].push_back({{"id", "mutscan"},
                           {"execution_status", "not_run"},
                           {"result_status", "not_imported"},
                           {"file_ids", json::array()},
                           {"skip_reason", "Espèce non prise en charge par MutScan : Klebsiella variicola"}});
  build_results_document(s.request, s.folder, "S1", doc);
  // With the stage marked not_run, MutScan leaves the list of programs using the species and gets
  // a sentence of its own. The share of 0.61 is printed as 61.0.
  EXPECT_EQ(doc["warnings"][1]["message"],
            "Espèce retenue : Klebsiella variicola (61.0 % des lectures classées ; espèce la plus abondante du genre "
            "dominant selon Taxsorter). Utilisée pour Annotwell, MarkerHuntPlus (--organism Klebsiella). MutScan non "
            "exécuté (voir son étape).");
  // The builder must leave the stage's own reason in place, because the sentence above sends the
  // reader to it.
  EXPECT_EQ(stage(doc, "mutscan")["skip_reason"], "Espèce non prise en charge par MutScan : Klebsiella variicola");
  // A sample not identified names the two programs that run without an organism.
  Sample1 unknown;
  json none = unknown.document();
  none["stages"].push_back({{"id", "mutscan"}, {"execution_status", "not_run"}, {"file_ids", json::array()}});
  // The whole report is one unclassified line and there is no taxonomie.json, so the 0.0 % rests
  // on the report alone.
  spit(unknown.folder / "01_qc/taxsorter/S1_taxsorter.report", "100.00\t5000\t5000\tU\t0\tunclassified\n");
  build_results_document(unknown.request, unknown.folder, "S1", none);
  EXPECT_EQ(none["warnings"][1]["message"],
            "Espèce non identifiée : 0.0 % des lectures classées par Taxsorter, moins que les 10 % requis pour nommer "
            "une espèce (espèce absente de la base ou échantillon inconnu). Annotwell et MarkerHuntPlus s’exécutent "
            "sans organisme.");
}

// A classification that was not run leaves no taxa and no taxsorter file entry, and asmqual
// becomes the first source listed. The memory warning takes the place of the species call at index
// 1.
TEST(ResultsDocument, SkippedClassification) {
  Sample1 s;
  fs::remove(s.folder / "01_qc/taxsorter/S1_taxsorter.report");
  // Setting this one tool changes the detection warning from ready_chain_no_arg_detection to
  // ready_chain_markerhunt_only.
  s.request.tools.markerhunt = Tool{"/m", "1", ""};
  json doc = s.document(true);
  build_results_document(s.request, s.folder, "S1", doc);
  EXPECT_EQ(doc["taxonomy"], json::array());
  EXPECT_EQ(doc["files"][0]["id"], "asmqual-source");
  EXPECT_EQ(codes(doc)[1], "taxsorter_skipped_memory");
  EXPECT_EQ(codes(doc)[2], "ready_chain_markerhunt_only");
  // "missing" is set by the builder; the skeleton had "not_imported" for this stage.
  EXPECT_EQ(stage(doc, "taxsorter")["result_status"], "missing");
  EXPECT_EQ(stage(doc, "taxsorter")["file_ids"], json::array());
}

TEST(ResultsDocument, FastaSampleTaxaAndWarnings) {
  struct Case {
    double share;
    bool mixed;
  };
  // The two shares sit on either side of the warning's threshold: 0.4249 is reported as mixed
  // genera, while exactly 0.5 is not.
  for (const Case& c : {Case{0.4249, true}, Case{0.5, false}}) {
    Sample1 s("fasta");
    // The null organism must be spelled out in the message as "aucun (détection générique)"
    // instead of leaving a gap after --organism.
    spit(s.folder / "taxonomie.json", json{{"basis", "contig_bases"},
                                           {"name", "Escherichia coli"},
                                           {"share", 0.9734},
                                           {"classified_fraction", 1.0},
                                           {"classified_kmer_fraction", 0.861},
                                           {"markerhunt_organism", nullptr},
                                           {"dominant_genus", "Escherichia"},
                                           {"dominant_genus_share", c.share}}
                                          .dump());
    auto& p = *s.request.ready_pipeline;
    // With both tools configured, optional_annotwell_dependencies is no longer among the warnings.
    // The tool filed under tbl2asn reports itself as table2asn, and that brings the conversion
    // warning.
    p.tools["minced"] = Tool{"/t/minced", "1", ""};
    p.tools["tbl2asn"] = Tool{"/t/tbl2asn", "table2asn 1.28", ""};
    json doc = s.document();
    build_results_document(s.request, s.folder, "S1", doc);
    // For an assembly the taxa point at the classifier's output rather than at its report. Their
    // line is null, so no single line is named as the source.
    EXPECT_EQ(doc["taxonomy"][0]["provenance"]["file_id"], "taxsorter-output-source");
    EXPECT_TRUE(doc["taxonomy"][0]["provenance"]["line"].is_null());
    EXPECT_EQ(doc["files"][1]["id"], "taxsorter-output-source");
    std::vector<std::string> expected{"readscrub_note", "species_call"};
    if (c.mixed) expected.push_back("assembly_mixed_genera");
    expected.insert(expected.end(),
                    {"fasta_already_assembled", "ready_chain_no_arg_detection", "table2asn_conversion"});
    EXPECT_EQ(codes(doc), expected);
    // Same sentence as for reads, except that the share is given in assembled bases, because the
    // basis is "contig_bases".
    EXPECT_EQ(doc["warnings"][1]["message"],
              "Espèce retenue : Escherichia coli (97.3 % des bases assemblées ; espèce la plus abondante du genre "
              "dominant selon Taxsorter). Utilisée pour Annotwell, MarkerHuntPlus (--organism aucun (détection "
              "générique)) et MutScan.");
    if (c.mixed) {
      // 0.4249 is shown without decimals, as 42 %.
      EXPECT_EQ(doc["warnings"][2]["message"],
                "Le genre dominant (Escherichia) ne couvre que 42 % des bases classées : l’assemblage fourni pourrait "
                "ne pas provenir d’un isolat unique.");
    }
  }
}

// An empty name with no classified fraction gives the "non déterminée" wording. When a fraction is
// known, the "non identifiée" wording with its percentage is used instead, as the next tests show.
TEST(ResultsDocument, SpeciesCallWithoutName) {
  Sample1 s;
  spit(s.folder / "taxonomie.json", R"({"basis": "reads", "name": ""})");
  json doc = s.document();
  build_results_document(s.request, s.folder, "S1", doc);
  EXPECT_EQ(doc["warnings"][1]["message"],
            "Espèce non déterminée : aucune lecture ou base classée au rang du genre par Taxsorter. Annotwell, "
            "MarkerHuntPlus et MutScan s’exécutent sans organisme.");
}

// A classifier that classified nothing leaves no call: the sample is still said not identified,
// at 0 % classified (reads or assembled bases), on the evidence of the classifier's report.
TEST(ResultsDocument, NothingClassifiedIsNotIdentified) {
  for (const char* kind : {"fastq_paired", "fasta"}) {
    Sample1 s(kind);
    // No taxonomie.json is written, so the builder has only the report to show that nothing was
    // classified.
    spit(s.folder / "01_qc/taxsorter/S1_taxsorter.report", "100.00\t5000\t5000\tU\t0\tunclassified\n");
    spit(s.folder / "01_qc/taxsorter/S1_taxsorter.out", "U\tr1\t0\t150|150\tA:1\n");
    s.request.expected_species = "Escherichia coli";
    json doc = s.document();
    build_results_document(s.request, s.folder, "S1", doc);
    EXPECT_EQ(doc["taxonomy"], json::array()) << kind;
    const std::string unit = std::string(kind) == "fasta" ? "des bases assemblées classées" : "des lectures classées";
    // Both stay null when their code is not found. Reading "message" from a null value gives null,
    // so a missing warning fails the comparison below rather than crashing.
    json species_call, mismatch;
    for (const auto& w : doc["warnings"]) {
      if (w["code"] == "species_call") species_call = w;
      if (w["code"] == "expected_species_mismatch") mismatch = w;
    }
    EXPECT_EQ(species_call["message"],
              "Espèce non identifiée : 0.0 % " + unit +
                  " par Taxsorter, moins que les 10 % requis pour nommer une espèce (espèce absente de la base ou "
                  "échantillon inconnu). Annotwell, MarkerHuntPlus et MutScan s’exécutent sans organisme.")
        << kind;
    // The evidence cited is the report, not a species call file, as there is none to list.
    EXPECT_EQ(species_call["file_ids"], json::array({"taxsorter-source"})) << kind;
    // An expected species is compared even when none was identified, so the requester still sees
    // that it was not confirmed.
    EXPECT_EQ(mismatch["message"],
              "Espèce attendue selon la demande : Escherichia coli ; espèce identifiée par Taxsorter : non "
              "identifiée.")
        << kind;
    for (const auto& f : doc["files"]) EXPECT_NE(f["id"], "species-call") << kind;
  }
  // A classification left out for memory says so and names no species share.
  Sample1 skipped;
  // The report is still on disk here, so it is the stage's not_run state that suppresses the
  // species call, not the absence of a file.
  json doc = skipped.document(true);
  build_results_document(skipped.request, skipped.folder, "S1", doc);
  const auto all = codes(doc);
  EXPECT_NE(std::find(all.begin(), all.end(), "taxsorter_skipped_memory"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "species_call"), all.end());
}

// A sample the database hardly knows is not identified; the request's expected species and a
// typing without a scheme are said.
TEST(ResultsDocument, UnidentifiedSampleExpectedSpeciesAndNoTypingScheme) {
  Sample1 s("fasta");
  // The two fractions disagree on purpose: 0.98 of the bases but only 0.0171 of the k-mers are
  // classified. The k-mer figure decides, so the sample is shown at 1.7 %, under the 10 % needed
  // to name a species.
  spit(s.folder / "taxonomie.json", json{{"basis", "contig_bases"},
                                         {"name", ""},
                                         {"genus", ""},
                                         {"share", 0},
                                         {"classified_fraction", 0.98},
                                         {"classified_kmer_fraction", 0.0171},
                                         {"markerhunt_organism", nullptr}}
                                        .dump());
  // Dashes for both scheme and type mean that the sample was not typed. It is a valid line, so it
  // leads to a warning and not to an error.
  spit(s.folder / "03_annotation/mlst/S1_mlst.tsv", "S1_filtered.fasta\t-\t-\n");
  // Schemes are the subfolders of pubmlst. They are created here in reverse order, and the message
  // must list them sorted.
  fs::create_directories(s.dir.path / "mlst/pubmlst/kpneumoniae");
  fs::create_directories(s.dir.path / "mlst/pubmlst/abaumannii");
  s.request.ready_pipeline->databases["mlst"].directory = s.dir.path / "mlst";
  s.request.expected_species = "Staphylococcus_aureus";
  json doc = s.document();
  build_results_document(s.request, s.folder, "S1", doc);
  // Returns the first message with this code, or "(none)" so that a missing warning reads clearly
  // in the failure output.
  const auto message = [&](const std::string& code) {
    for (const auto& w : doc["warnings"])
      if (w["code"] == code) return w["message"].get<std::string>();
    return std::string("(none)");
  };
  EXPECT_EQ(message("species_call"),
            "Espèce non identifiée : 1.7 % des k-mers de l’assemblage classés par Taxsorter, moins que les 10 % "
            "requis pour nommer une espèce (espèce absente de la base ou échantillon inconnu). Annotwell, "
            "MarkerHuntPlus et MutScan s’exécutent sans organisme.");
  // The expected species is quoted as the request wrote it, underscore included.
  EXPECT_EQ(message("expected_species_mismatch"),
            "Espèce attendue selon la demande : Staphylococcus_aureus ; espèce identifiée par Taxsorter : non "
            "identifiée.");
  EXPECT_EQ(message("mlst_no_scheme"),
            "Typage MLST non réalisé : aucun schéma installé pour cet échantillon (espèce non identifiée) (schémas "
            "installés : abaumannii, kpneumoniae).");

  // An assembly whose k-mers were not listed is weighed on its bases, and said so.
  Sample1 b("fasta");
  // A null k-mer fraction makes the builder fall back on the bases: 0.05 is shown as 5.0 %, and
  // the unit in the sentence changes with it.
  spit(b.folder / "taxonomie.json", json{{"basis", "contig_bases"},
                                         {"name", ""},
                                         {"share", 0},
                                         {"classified_fraction", 0.05},
                                         {"classified_kmer_fraction", nullptr}}
                                        .dump());
  json bases = b.document();
  build_results_document(b.request, b.folder, "S1", bases);
  for (const auto& w : bases["warnings"]) {
    if (w["code"] == "species_call") {
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with this text.
      EXPECT_EQ(w["message"].get<std::string>().rfind(
                    "Espèce non identifiée : 5.0 % des bases assemblées classées par Taxsorter, moins que les 10 %", 0),
                0u)
          << w["message"];
    }
  }

  // The expected species written otherwise (case, underscores) is no mismatch; a typed sample
  // says nothing of schemes.
  Sample1 t;
  spit(t.folder / "taxonomie.json",
       json{{"basis", "reads"}, {"name", "Escherichia coli"}, {"share", 0.9}, {"classified_fraction", 0.9}}.dump());
  // Surrounding spaces, lower case and an underscore all differ from "Escherichia coli", and none
  // of them may cause a mismatch warning.
  t.request.expected_species = " escherichia_coli ";
  json typed = t.document();
  build_results_document(t.request, t.folder, "S1", typed);
  EXPECT_EQ(codes(typed), (std::vector<std::string>{"readscrub_note", "species_call", "ready_chain_no_arg_detection",
                                                    "optional_annotwell_dependencies"}));
  // Same folder and request with only the expectation changed, and a fresh document. The mismatch
  // then comes at index 2, right after the species call.
  t.request.expected_species = "Klebsiella pneumoniae";
  json other = t.document();
  build_results_document(t.request, t.folder, "S1", other);
  EXPECT_EQ(other["warnings"][2]["message"],
            "Espèce attendue selon la demande : Klebsiella pneumoniae ; espèce identifiée par Taxsorter : Escherichia "
            "coli.");
}

// An untyped sample of a species whose scheme is installed is told that its loci were not found
// (MGH78578's plasmids alone hold no typing locus); "no scheme installed" only when none is.
TEST(ResultsDocument, UntypedSampleSaysWhetherItsSchemeIsInstalled) {
  struct Case {
    const char* species;
    std::vector<const char*> installed;
    const char* code;
    const char* message;
  };
  // A scheme belongs to a species when its name is the genus initial plus the species word, alone
  // or followed by an underscore: "Escherichia_coli" gives ecoli, which also takes in
  // ecoli_achtman_4. Then the loci are said not to be found. Plain prefix matching would wrongly
  // accept kpneumoniae2x for Klebsiella pneumoniae.
  const std::vector<Case> cases = {
      {"Klebsiella pneumoniae",
       {"kpneumoniae"},
       "mlst_loci_not_found",
       "Typage MLST non réalisé : les loci du schéma kpneumoniae, installé pour Klebsiella pneumoniae, n’ont pas été "
       "trouvés dans l’assemblage (schémas installés : kpneumoniae)."},
      {"Escherichia_coli",
       {"ecoli", "ecoli_achtman_4", "kpneumoniae"},
       "mlst_loci_not_found",
       "Typage MLST non réalisé : les loci des schémas ecoli, ecoli_achtman_4, installés pour Escherichia_coli, n’ont "
       "pas été trouvés dans l’assemblage (schémas installés : ecoli, ecoli_achtman_4, kpneumoniae)."},
      {"Staphylococcus aureus",
       {"kpneumoniae"},
       "mlst_no_scheme",
       "Typage MLST non réalisé : aucun schéma installé pour Staphylococcus aureus (schémas installés : kpneumoniae)."},
      // A scheme whose name only begins like the species' is another species'.
      {"Klebsiella pneumoniae",
       {"kpneumoniae2x", "kvariicola"},
       "mlst_no_scheme",
       "Typage MLST non réalisé : aucun schéma installé pour Klebsiella pneumoniae (schémas installés : kpneumoniae2x, "
       "kvariicola)."},
      {"Klebsiella pneumoniae",
       {},
       "mlst_no_scheme",
       "Typage MLST non réalisé : aucun schéma installé pour Klebsiella pneumoniae (schémas installés : aucun)."},
  };
  for (const Case& c : cases) {
    Sample1 s("fasta");
    spit(s.folder / "taxonomie.json", json{{"basis", "contig_bases"},
                                           {"name", c.species},
                                           {"share", 0.99},
                                           {"classified_fraction", 0.9},
                                           {"classified_kmer_fraction", 0.9}}
                                          .dump());
    spit(s.folder / "03_annotation/mlst/S1_mlst.tsv", "S1_filtered.fasta\t-\t-\n");
    // Created even when no scheme follows, so the last case reads an empty folder and reports
    // "aucun".
    fs::create_directories(s.dir.path / "mlst/pubmlst");
    for (const char* scheme : c.installed) fs::create_directories(s.dir.path / "mlst/pubmlst" / scheme);
    s.request.ready_pipeline->databases["mlst"].directory = s.dir.path / "mlst";
    json doc = s.document();
    build_results_document(s.request, s.folder, "S1", doc);
    std::vector<std::string> typing;
    for (const auto& w : doc["warnings"])
      if (w["code"].get<std::string>().rfind("mlst_", 0) == 0)
        typing.push_back(w["code"].get<std::string>() + ": " + w["message"].get<std::string>());
    // The whole list is compared, so exactly one typing warning may appear: the two codes must not
    // be raised together.
    EXPECT_EQ(typing, std::vector<std::string>{std::string(c.code) + ": " + c.message}) << c.species;
  }
}

// A screening set the bundle left out is said to be not run, with its reason.
TEST(ResultsDocument, MissingScreeningSetsAreSaid) {
  Sample1 s;
  auto& p = *s.request.ready_pipeline;
  // Tool and database keys differ for one detector: the program is cardmatch but its database is
  // filed under card.
  for (const char* key : {"refhits", "contigscreen", "cardmatch", "mutscan"}) p.tools[key] = Tool{"/t/x", "1", ""};
  for (const char* key : {"refhits", "contigscreen", "card", "mutscan"})
    p.databases[key].directory = s.dir.path / "db" / key;
  // Three of the five screening sets get a folder; plasmidfinder and ncbi are the ones left out.
  for (const char* set : {"resfinder", "card", "vfdb"}) fs::create_directories(s.dir.path / "db/contigscreen" / set);
  json doc = s.document();
  build_results_document(s.request, s.folder, "S1", doc);
  const auto c = codes(doc);
  const auto at = std::find(c.begin(), c.end(), "ready_chain_detectors");
  // The checks below step forward from this position, so the test has to stop if the warning is
  // not there.
  ASSERT_NE(at, c.end());
  // The left-out sets follow the detector summary directly, in screening order: plasmidfinder
  // before ncbi.
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 3),
            (std::vector<std::string>{"contigscreen_plasmidfinder_not_run", "contigscreen_ncbi_not_run"}));
  // Two places after the summary is the ncbi entry. Its text is the reason given by
  // screening_set_missing_reason, followed by the statement that the stage was not run and
  // detected nothing.
  EXPECT_EQ(doc["warnings"][at - c.begin() + 2]["message"],
            "Base ContigScreen non installée : ncbi (aucune source distincte de ses séquences dans les données de ce "
            "paquet ; aucune autre base ne la remplace) : étape non exécutée, aucune détection.");
}

// Each malformed report must stop the build with its own message, so that the faulty source can be
// told from the error alone.
TEST(ResultsDocument, BadInputs) {
  struct Case {
    std::string file;
    std::string text;
    std::string error;
  };
  const std::string report = "01_qc/taxsorter/S1_taxsorter.report";
  const std::string quality = "02_assembly/asmqual/report.tsv";
  const std::string typing = "03_annotation/mlst/S1_mlst.tsv";
  // A valid classifier line has six fields; five fields or a blank line are refused. "abc" is not
  // a number, whereas 100.5 and "nan" do parse but fall outside the range of a percentage.
  // Likewise "12a" is an invalid value, while the quoted "12" is refused separately as not
  // numeric.
  for (const Case& c :
       {Case{report, "1\t2\t3\tG\t5\n", "Ligne Taxsorter invalide"}, Case{report, "\n", "Ligne Taxsorter invalide"},
        Case{report, "abc\t1\t0\tS\t5\tx\n", "Pourcentage Taxsorter invalide"},
        Case{report, "100.5\t1\t0\tS\t5\tx\n", "Pourcentage Taxsorter hors domaine"},
        Case{report, "nan\t1\t0\tS\t5\tx\n", "Pourcentage Taxsorter hors domaine"},
        Case{quality, "N50\t1\t2\n", "Rapport ASMQUAL multi-assemblages non pris en charge"},
        Case{quality, "N50\t12a\n", "Valeur ASMQUAL invalide"},
        Case{quality, "N50\t\"12\"\n", "Mesure ASMQUAL non numérique"},
        Case{typing, "a\tb\n", "Résultat MLST invalide"}}) {
    Sample1 s;
    spit(s.folder / c.file, c.text);
    json doc = s.document();
    EXPECT_EQ(s.error(doc), c.error) << c.text;
  }
  {
    Sample1 s;
    // Extra columns are an error only on a metric the builder uses. The header with two names and
    // the unknown "Other metric" row are passed over, and "# contigs" has a single value, so the
    // build succeeds.
    spit(s.folder / quality, "Assembly\ta\tb\nOther metric\t1\t2\n# contigs\t3\n");
    json doc = s.document();
    EXPECT_EQ(s.error(doc), "");
  }
  {
    Sample1 s;
    fs::remove(s.folder / typing);
    json doc = s.document();
    // The typing result is required: without it the build fails, and the message has to name the
    // missing file.
    EXPECT_NE(s.error(doc).find("S1_mlst.tsv"), std::string::npos);
  }
  {
    Sample1 s;
    s.request.ready_pipeline.reset();
    json doc = s.document();
    EXPECT_EQ(s.error(doc), "Configuration de la chaîne ORVAN à dix étapes absente");
  }
  // Each of these members must be an array on entry. Replacing one with an object while the rest
  // stay valid ties each message to its own member.
  for (auto [member, error] :
       {std::pair{"files", "Fichiers résultats invalides"}, std::pair{"quality", "Qualité invalide"},
        std::pair{"warnings", "Avertissements invalides"}, std::pair{"stages", "Étapes invalides"}}) {
    Sample1 s;
    json doc = s.document();
    doc[member] = json::object();
    EXPECT_EQ(s.error(doc), error);
  }
}

}  // namespace
}  // namespace orvan::engine
