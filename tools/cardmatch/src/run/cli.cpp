// The command line of cardmatch: eighteen subcommands, of which main and database do work.
#include "orvan/base/cli.hpp"

#include <array>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/cardmatch/run.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kVersion = "0.1.0-phase1";
// Quoted in the error that main_entry raises for subcommands other than main and database.
constexpr std::string_view kRoadmap = "tools/cardmatch/ROADMAP.md";

// Works on ASCII letters only, whose two cases lie 32 apart; the bytes of other characters pass
// through unchanged.
std::string fold(std::string_view s, bool upper) {
  std::string out(s);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The parser writes into these members during the parse, so the object must outlive it. Choices
// such as the aligner stay as typed and are converted in run_main. The defaults here are the ones
// used; the default_str texts in main_entry repeat them for display and must be changed with them.
struct MainArgs {
  std::string input_sequence, output_file, input_type = "contig", aligner = "LSEARCH", aligner_alias;
  std::uint32_t threads = 0;
  bool include_loose = false, include_nudge = false, compat = false, local = false, clean = false, keep = false,
       debug = false, low_quality = false;
  std::string data = "NA", orf_finder = "GENECALL", card_json, lsearch_xml;
};

// A typed option's value must be text before it is converted.
constexpr const char* kNotUtf8 = "valeur refusée : ce n'est pas du texte UTF-8 valide";

// A refused value of a typed option, named as typed (the conversion's own text shows it folded).
std::string refused_value(const std::string& value, const std::string& reason) {
  return "valeur « " + value + " » refusée : " + reason;
}

// Turns a conversion function into a validator. The validator answers with an empty string to
// accept a value and with the refusal text otherwise. The converted value is dropped, since
// run_main converts the text again.
template <class T>
base::cli::Validator typed(std::variant<T, std::string> (*conv)(std::string_view), std::string name) {
  return base::cli::Validator(
      [conv](std::string& value) -> std::string {
        // This comes first because a refusal quotes the value, and bytes that are not UTF-8 must
        // not reach the message.
        if (!base::utf8::is_valid(value)) return kNotUtf8;
        auto r = conv(value);
        return std::holds_alternative<std::string>(r) ? refused_value(value, std::get<std::string>(r)) : std::string();
      },
      "", std::move(name));
}

// The thread count as decimal digits (an optional "+" before them), leading zeros included, up
// to 4294967295; nothing for any other text. The parser's own reading of a number took a leading
// 0 as octal and 0x as hexadecimal ("-n 010" gave 8 workers) and skipped leading blanks.
std::optional<std::uint32_t> decimal_count(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  // Refuses both the empty text and a lone "+".
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Testing after each digit keeps the 64-bit value from wrapping, however long the text is.
    // Before each step the value is at most 4294967295, so ten times that plus 9 still fits.
    // "4294967296" is refused at its last digit, and "010" gives 10.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// An empty path must be refused at the parse, because run_main takes an empty card_json or
// lsearch_xml to mean that the option was not given.
const base::cli::Validator kNonEmpty(
    [](std::string& v) -> std::string { return v.empty() ? std::string("valeur vide") : std::string(); }, "",
    "non-empty");

// std::get throws if the variant holds the error text. Callers must therefore pass only text that
// the same conversion has already accepted, or a default that it accepts.
template <class T>
T value_of(std::variant<T, std::string> v) {
  return std::get<T>(v);
}

// Runs in two stages: run_until_lsearch prepares the paths, the card data and the alignment XML,
// then filter_run turns these into the result files. Progress and counts go to the standard error.
// Failed models listed in the report give a warning but still return 0; an exception from either
// stage is left to main_entry, which returns 1.
int run_main(const MainArgs& a) {
  MainOptions o;
  o.input_sequence = a.input_sequence;
  o.output_file = a.output_file;
  o.threads = a.threads;
  o.input_type = value_of(input_type_from(a.input_type));
  // The alias wins when it is set. main_entry has already refused a command line that gives both
  // names, so no explicit choice is overridden.
  o.aligner = value_of(aligner_from(a.aligner_alias.empty() ? a.aligner : a.aligner_alias));
  o.include_loose = a.include_loose;
  o.include_nudge = a.include_nudge;
  o.local_database = a.local;
  o.clean = a.clean;
  o.keep = a.keep;
  o.debug = a.debug;
  o.low_quality = a.low_quality;
  o.orf_finder = value_of(orf_finder_from(a.orf_finder));
  o.data = value_of(data_type_from(a.data));
  // An empty optional tells run_until_lsearch that no XML was supplied; the same holds for
  // card_json below.
  std::optional<fs::path> xml;
  if (!a.lsearch_xml.empty()) {
    xml = a.lsearch_xml;
    std::cerr << "XML LSEARCH fourni, appel de l'aligneur court-circuité : " << a.lsearch_xml << '\n';
  }
  std::optional<fs::path> card_json;
  if (!a.card_json.empty()) card_json = a.card_json;
  RunArtifacts art = run_until_lsearch(o, xml, card_json);
  std::cerr << "ORF prédits          : " << art.orf_count << '\n';
  std::cerr << "modèles CARD chargés : " << art.model_count << '\n';
  FilterInputs in;
  in.input_sequence = o.input_sequence;
  in.output_dir = art.paths.output_dir;
  in.json_output = art.paths.json_output;
  in.table_output = art.paths.table_output;
  in.local_db_dir = art.paths.local_db_dir;
  in.xml_path = art.xml_path;
  // This is a pointer into art, so art must stay alive and in place until filter_run returns.
  in.card = &art.card;
  in.threads = o.threads;
  in.contig_input = o.input_type == InputType::Contig;
  in.include_loose = o.include_loose;
  in.include_nudge = o.include_nudge;
  in.compat_cardmatch_607 = a.compat;
  FilterReport r = filter_run(in);
  std::string run;
  // Joins the names with a comma before each one but the first: two names a and b give "a, b".
  for (std::size_t i = 0; i < r.models_run.size(); ++i) run += (i ? ", " : "") + r.models_run[i];
  std::cerr << "modèles exécutés     : " << run << '\n';
  if (!r.models_failed.empty()) {
    std::cerr << "\nATTENTION — la sortie est incomplète : " << r.models_failed.size() << " modèle(s) non porté(s).\n";
    for (const auto& [word, text] : r.models_failed) std::cerr << "  " << word << " : " << text << '\n';
    std::cerr << "  Tout gène relevant de ces modèles est absent du résultat.\n\n";
  }
  std::cerr << "ORF avec hit         : " << r.orfs_with_hits << '\n';
  std::cerr << "lignes écrites       : " << r.rows_written << '\n';
  std::cerr << "  " << art.paths.json_output.string() << '\n';
  std::cerr << "  " << art.paths.table_output.string() << '\n';
  return 0;
}

// The order matters: the output and the input are checked before the destination folder is
// created, the build follows, and the files are verified before any count is printed.
int cmd_database(const fs::path& card_json, const std::optional<fs::path>& output) {
  // The counts go to the standard output once the databases are built: refused before the build
  // when that was closed at the start.
  base::claim_standard_output("the counts");
  std::error_code ec;
  if (const base::SpecialFile kind = base::special_file(card_json); kind == base::SpecialFile::closed)
    throw base::Error("card.json illisible : " + card_json.string() + " est " +
                      base::refused_input_reason_fr(kind, ""));
  // The name must be exactly card.json, because build_databases receives only the folder. Passing
  // ec makes a failed file query count as "not a regular file" instead of throwing.
  if (!fs::is_regular_file(card_json, ec) || card_json.filename() != "card.json")
    throw base::Error("card.json introuvable : " + card_json.string());
  fs::path card_dir = card_json.parent_path();
  // A bare "card.json" has an empty parent path, which stands for the current folder.
  if (card_dir.empty()) card_dir = ".";
  const fs::path dest = output ? *output : card_dir;
  // An existing folder is not an error here; ec is set only when the folder cannot be made.
  fs::create_directories(dest, ec);
  if (ec) throw base::Error(ec.message()).context("création de " + dest.string());
  BuildReport report = build_databases(dest, card_dir);
  for (const auto& w : report.warnings) std::cerr << "avertissement : " << w << '\n';
  // A build that returns normally is still checked: if one of these files is absent from the
  // destination, the command fails and prints no counts.
  for (const char* f : {"proteindb.fsa", "protein.db.psdb", "rnadb.fsa", "16s_rRNA.txt", "23s_rRNA.txt"}) {
    if (!fs::is_regular_file(dest / f, ec))
      throw base::Error(std::string("base CARD incomplète : ") + f + " absent de " + dest.string());
  }
  std::cout << "proteindb.fsa : " << report.protein_sequences << " séquences ; rnadb.fsa : " << report.rna_sequences
            << " séquences ; SNP 16S : " << report.snps_16s << " ; SNP 23S : " << report.snps_23s << '\n';
  return 0;
}

}  // namespace

// Case does not matter: "Contig" is accepted. On refusal the text shows the folded word, so typed
// puts the value as the user wrote it in front.
std::variant<InputType, std::string> input_type_from(std::string_view text) {
  std::string f = fold(text, false);
  if (f == "contig") return InputType::Contig;
  if (f == "protein") return InputType::Protein;
  return "Unknown input_type: " + f + " (attendu : contig|protein)";
}

// Folds to upper case, so "lsearch" and "LSEARCH" are the same choice. The validators of both
// aligner options and run_main use this one function, so they accept the same words.
std::variant<Aligner, std::string> aligner_from(std::string_view text) {
  std::string f = fold(text, true);
  if (f == "LSEARCH") return Aligner::Lsearch;
  if (f == "PROTSCAN") return Aligner::Protscan;
  return "Unknown aligner: " + f + " (attendu : LSEARCH|PROTSCAN)";
}

std::variant<OrfFinder, std::string> orf_finder_from(std::string_view text) {
  std::string f = fold(text, true);
  if (f == "GENECALL") return OrfFinder::Genecall;
  if (f == "GENECALL2") return OrfFinder::Genecall2;
  return "Unknown orf_finder: " + f + " (attendu : GENECALL|GENECALL2)";
}

// Unlike the other conversions this one does not fold case: "WGS" is refused, and only NA is taken
// in two spellings.
std::variant<DataType, std::string> data_type_from(std::string_view text) {
  if (text == "wgs") return DataType::Wgs;
  if (text == "plasmid") return DataType::Plasmid;
  if (text == "chromosome") return DataType::Chromosome;
  if (text == "NA" || text == "na") return DataType::NA;
  return "Unknown data: " + std::string(text) + " (attendu : wgs|plasmid|chromosome|NA)";
}

// Declares the command line, parses it, then runs the chosen subcommand. The code is 2 for a
// refused or empty command line, 1 when the work fails, and 0 when main or database completes. The
// option pointers kept along the way are asked after the parse whether the user gave the option.
int main_entry(int argc, char** argv) {
  base::cli::App app(
      "cardmatch : identification des gènes de résistance, portage natif du "
      "comportement CARDMATCH 6.0.7, phase 1",
      "cardmatch");
  app.set_version_flag("--version", "cardmatch " + std::string(kVersion));
  app.require_subcommand(1);

  MainArgs m;
  // This text is only what the help shows; the count used without -n is set after the parse.
  static const std::string threads_default = std::to_string(num_cpus());
  base::cli::App* main_cmd = app.add_subcommand("main", "Pipeline annotation principal (LSEARCH/PROTSCAN + 4 modèles)");
  main_cmd->add_option("-i,--input_sequence", m.input_sequence, "Input FASTA (contig or protein, uncompressed)")
      ->type_name("FILE")
      ->required()
      ->check(kNonEmpty);
  main_cmd->add_option("-o,--output_file", m.output_file, "Output folder + base filename")
      ->type_name("PREFIX")
      ->required();
  main_cmd->add_option("-t,--input_type", m.input_type, "Input data type (defaut: contig)")
      ->type_name("INPUT_TYPE")
      ->default_str("contig")
      ->check(typed(&input_type_from, "INPUT_TYPE"));
  // The pointer is kept so that uses of this option and of its alias can be counted together after
  // the parse.
  base::cli::Option* aligner =
      main_cmd->add_option("-a,--alignment_tool", m.aligner, "Alignment tool (defaut: LSEARCH)");
  aligner->type_name("ALIGNER")->default_str("LSEARCH")->check(typed(&aligner_from, "ALIGNER"));
  // Hidden from the help; the parser names no hidden option in its refusals, so the value is
  // checked here, under the name the user gave, and so is a second value (below).
  base::cli::Option* aligner_alias =
      main_cmd
          ->add_option_function("--aligner",
                                [&m](const std::string& value) {
                                  if (!base::utf8::is_valid(value))
                                    throw base::cli::validation_error("--aligner", kNotUtf8);
                                  auto r = aligner_from(value);
                                  if (std::holds_alternative<std::string>(r))
                                    throw base::cli::validation_error("--aligner",
                                                                      refused_value(value, std::get<std::string>(r)));
                                  // Stored only after the conversion has accepted it, so value_of
                                  // in run_main cannot meet an error text.
                                  m.aligner_alias = value;
                                })
          ->type_name("ALIGNER")
          ->group("")
          ->multi_option_policy(base::cli::MultiOptionPolicy::take_last);
  base::cli::Option* threads = main_cmd
                                   ->add_option_function(
                                       "-n,--threads",
                                       [&m](const std::string& value) {
                                         // The option is taken as text and read by decimal_count,
                                         // so the parser's own number reading is not involved. An
                                         // explicit 0 is accepted and passed on as 0; it is not
                                         // replaced by the default, because the option then counts
                                         // as given.
                                         auto n = decimal_count(value);
                                         if (!n)
                                           throw base::cli::validation_error(
                                               "--threads", value + " n'est pas un entier décimal de 0 à 4294967295");
                                         m.threads = *n;
                                       },
                                       "Number of threads (defaut: CPU count)")
                                   ->type_name("THREADS")
                                   ->default_str(threads_default);
  main_cmd->add_flag("--include_loose", m.include_loose, "Include loose hits (in addition to strict and perfect)");
  main_cmd->add_flag("--include_nudge", m.include_nudge, "Include nudged hits (loose → strict)");
  main_cmd->add_flag("--compat_cardmatch_607", m.compat,
                     "Reproduce CARDMATCH 6.0.7's double trim of the contig name during the Strict → Perfect nudge, "
                     "which drops the whole ORF (equivalence replays)");
  main_cmd->add_flag("--local", m.local, "Use local database");
  main_cmd->add_flag("--clean", m.clean, "Remove temporary files");
  main_cmd->add_flag("--keep", m.keep, "Keep GeneCall CDS (avec --clean)");
  main_cmd->add_flag("--debug", m.debug, "Debug mode");
  main_cmd->add_flag("--low_quality", m.low_quality, "Low quality (short contigs, partial genes)");
  main_cmd->add_option("-d,--data", m.data, "Data type")
      ->type_name("DATA")
      ->default_str("NA")
      ->check(typed(&data_type_from, "DATA"));
  main_cmd->add_option("-g,--orf_finder", m.orf_finder, "ORF finder (defaut: GENECALL)")
      ->type_name("ORF_FINDER")
      ->default_str("GENECALL")
      ->check(typed(&orf_finder_from, "ORF_FINDER"));
  main_cmd
      ->add_option("--card-json", m.card_json,
                   "Chemin vers card.json (Phase 3). Si omis, lookup CARD vide (modes mock)")
      ->type_name("FILE")
      ->check(kNonEmpty);
  main_cmd
      ->add_option("--lsearch-xml", m.lsearch_xml,
                   "Si fourni, skip l'étape LSEARCH et utilise ce fichier XML directement (test E2E)")
      ->type_name("FILE")
      ->check(kNonEmpty);

  app.add_subcommand("load", "Charger la base CARD");
  std::string db_card;
  std::string db_output;
  base::cli::App* db_cmd = app.add_subcommand(
      "database", "Construire les index LSEARCH/PROTSCAN depuis card.json (`cardmatch load` + `cardmatch database`)");
  db_cmd->add_option("--card_json", db_card, "Fichier card.json de CARD")
      ->type_name("CARD_JSON")
      ->required()
      ->check(kNonEmpty);
  // Kept because count() tells whether a destination was given; without one, cmd_database builds
  // beside card.json.
  base::cli::Option* db_out =
      db_cmd
          ->add_option("--output", db_output, "Dossier de destination (localDB) ; par défaut, le dossier de card.json")
          ->type_name("OUTPUT")
          ->check(kNonEmpty);
  // With main, load and database these fifteen make eighteen subcommands. They are registered so
  // that the parser knows their names and the help lists them; choosing one leads to the error at
  // the end of the dispatch. The array size must follow the number of entries.
  const std::array<std::pair<const char*, const char*>, 15> others = {
      {{"bwt", "Analyse métagénomique reads-vs-CARD"},
       {"kmer-query", "K-mer queries"},
       {"kmer-build", "K-mer build"},
       {"auto-load", "Auto-load CARD"},
       {"clean", "Clean"},
       {"tab", "Convert JSON to TSV"},
       {"parser", "Parser"},
       {"heatmap", "Heatmap"},
       {"galaxy", "Galaxy mode"},
       {"card-annotation", "CARD annotation"},
       {"wildcard-annotation", "Wildcard annotation"},
       {"baits-annotation", "Baits annotation"},
       {"load-card-annotation", "Load card annotation"},
       {"load-wildcard-annotation", "Load wildcard annotation"},
       {"load-baits-annotation", "Load baits annotation"}}};
  for (const auto& [name, about] : others) app.add_subcommand(name, about);

  // Without arguments the help goes to the standard error and the code is 2, as for a refused
  // command line.
  if (argc <= 1) {
    std::cerr << app.help();
    return 2;
  }
  try {
    app.parse_unknown_first(argc, argv);
  } catch (const base::cli::ParseError& e) {
    // A ParseError can also mean success, and then the code from app.exit is returned. For real
    // refusals that code is ignored and 2 is returned.
    if (e.is_success()) return app.exit(e);
    app.exit(e, std::cout, std::cerr);
    return 2;
  }

  // The alias is the aligner option under another name: given twice, or beside -a, it is refused
  // as the option given twice is.
  if (const std::size_t given = aligner->count() + aligner_alias->count(); aligner_alias->count() > 0 && given > 1) {
    // The name in the message depends on what was typed: -a with --aligner is reported under
    // --alignment_tool, and --aligner given twice under --aligner, both with a count of 2. A
    // repeated -a without the alias does not reach this branch.
    app.exit(base::cli::validation_error(aligner->count() > 0 ? "--alignment_tool" : "--aligner",
                                         "At Most 1 required but received " + std::to_string(given)),
             std::cout, std::cerr);
    return 2;
  }
  // Without -n, the engine's pool count where it sets one (an explicit count is checked by the run).
  if (threads->count() == 0)
    m.threads = static_cast<std::uint32_t>(base::usable_threads(0, static_cast<int>(num_cpus())));
  try {
    if (main_cmd->parsed()) return run_main(m);
    if (db_cmd->parsed())
      return cmd_database(db_card, db_out->count() ? std::optional<fs::path>(db_output) : std::nullopt);
    // Thrown inside the try, so the handler below prints it like any other failure and the program
    // returns 1.
    throw base::Error("sous-commande pas encore implémentée (Phase 1 = main seulement). Roadmap : " +
                      std::string(kRoadmap));
  } catch (const base::Error& e) {
    // The whole chain, outermost first: the stage name alone does not say what went wrong.
    std::cerr << "cardmatch: " << e.chain() << '\n';
  } catch (const std::exception& e) {
    // Catches what the libraries throw, such as a filesystem or allocation error, so that it too
    // ends as a message and code 1.
    std::cerr << "cardmatch: " << e.what() << '\n';
  }
  return 1;
}

}  // namespace orvan::cardmatch
