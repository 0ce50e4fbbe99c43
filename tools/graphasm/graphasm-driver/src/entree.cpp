/*
 * Turns the command line into a checked set of parameters, writes the run's description at the
 * head of the log, and hands over to executer_pipeline. principal goes from checks on the options
 * alone to checks on the reads, then to the first files written, and that order matters: a refused
 * run must not have touched earlier results or the reads. Failures leave in three ways, none of
 * which returns: erreur_argparse with code 2 for syntax, erreur_sans_journal, and Journal::erreur,
 * the last two with code 255 here. The remaining functions supply the help text, the default
 * limits and the names shown in the log.
 */
#include "orvan/graphasm/driver/entree.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/driver/execution.hpp"
#include "orvan/graphasm/driver/jeu.hpp"
#include "orvan/graphasm/driver/journal.hpp"
#include "orvan/graphasm/driver/options.hpp"
#include "orvan/graphasm/driver/parametres.hpp"
#include "orvan/graphasm/driver/pipeline.hpp"
#include "orvan/graphasm/driver/plateforme.hpp"
#include "orvan/graphasm/driver/python.hpp"

namespace orvan::graphasm::driver {

namespace fs = std::filesystem;

namespace {

constexpr const char* VERSION_ASSEMBLEUR = "4.0.0";
// The help text spells this number out itself, so a new version has to be entered in aide() as
// well.
constexpr const char* VERSION_PILOTE = "0.1.0";
constexpr const char* NOM_PAR_DEFAUT = "graphasm-driver";
// The assembler program beside the driver; GRAPHASM_BIN names another one.
constexpr const char* NOM_COEUR = "graphasm-bin";
constexpr const char* LANGAGE = "C++";
// Printed as the answer to --version, as the first line of the help and above the usage in syntax
// errors; the assembler version inside it must agree with VERSION_ASSEMBLEUR.
constexpr const char* TITRE = "GraphAsm genome assembler v4.0.0";
constexpr const char* USAGE = "Usage: graphasm.py [options] -o <output_dir>";

// Every file the run writes or removes, in every folder, checked against the reads before the
// first is written: the files of the output folder by name, the folders the run replaces or
// deletes (the configuration, the reads on disk, each K's configuration, what an earlier run's
// description lists for deletion) wholly, and the folders whose files the run and the assembler
// name as they go (per K, scratch, stage marks) wholly too.
std::optional<std::string> sorties_sur_entrees(const fs::path& sortie, const std::vector<std::string>& lectures) {
  // Returns the refusal text, or nothing when no output touches a read file. The targets are
  // sorted into three groups because each is checked by a different rule: single files, folders
  // that get emptied, and folders written into under names not known yet.
  const std::vector<fs::path> entrees(lectures.begin(), lectures.end());
  std::vector<fs::path> sorties;
  for (const char* nom :
       {"input_dataset.yaml", "graphasm.log", "params.txt", "warnings.log", "dataset.info", "run_graphasm.sh",
        "run_graphasm.yaml", "before_rr.fasta", "assembly_graph_after_simplification.gfa", "contigs.fasta",
        "first_pe_contigs.fasta", "strain_graph.gfa", "scaffolds.fasta", "scaffolds.paths",
        "assembly_graph_with_scaffolds.gfa", "assembly_graph.fastg", "contigs.paths"})
    sorties.push_back(sortie / nom);
  std::vector<fs::path> videes = {sortie / "configs", sortie / ".bin_reads"};
  // The description read here is the one an earlier run left, so this has to happen before the new
  // run replaces it.
  for (const auto& entree : del_after_precedents(sortie / "run_graphasm.yaml"))
    if (supprime_dans_la_sortie(entree)) videes.push_back(sortie / entree);
  std::vector<fs::path> dossiers;
  for (const char* nom : {"tmp", "misc", "pipeline_state"}) dossiers.push_back(sortie / nom);
  std::error_code ec;
  // An output folder that cannot be listed sets ec and skips the loop, leaving the checks on the
  // fixed names in force.
  for (fs::directory_iterator it(sortie, ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nom = it->path().filename().string();
    // Accepts a K followed by digits only: "K21" and "K127" pass, while "K" alone and "K21_old" do
    // not. Such folders may come from an earlier run with other K values.
    if (nom.size() > 1 && nom[0] == 'K' && nom.find_first_not_of("0123456789", 1) == std::string::npos) {
      // A K folder lands in two groups, its configs subfolder as one that is emptied and the
      // folder itself as one that is written into.
      videes.push_back(it->path() / "configs");
      dossiers.push_back(it->path());
    }
  }
  try {
    base::refuse_outputs_over_inputs(entrees, sorties);
    base::refuse_emptying_folders_of_inputs(entrees, videes);
    base::refuse_inputs_in_folders(entrees, dossiers);
  } catch (const base::Error& e) {
    return e.top();
  }
  return std::nullopt;
}

// Reports a syntax error on standard error as the usage, then "prog: error: message". Both callers
// run before the Journal exists, so no log has to be closed.
[[noreturn]] void erreur_argparse(const std::string& usage, const std::string& prog, const std::string& message) {
  std::string t = usage + "\n" + prog + ": error: " + message + "\n";
  (void)std::fwrite(t.data(), 1, t.size(), stderr);
  std::fflush(nullptr);
  // std::exit does not unwind the stack, so unfinished outputs have to be dropped explicitly
  // before it.
  base::remove_pending_outputs();
  std::exit(2);
}

// Adds the final line feed itself, so callers pass texts without one, and flushes so that the text
// is out before the program goes on.
void imprimer(const std::string& t) {
  std::string l = t + "\n";
  (void)std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

// Every byte of a non-ASCII character in UTF-8 is 0x80 or above, so testing bytes is enough. The
// cast matters where char is signed, since such bytes would compare as negative.
bool non_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The program name looked up along PATH when it holds no '/'.
std::string programme_sur_path(const std::string& nom) {
  // Only the command line shown in the log uses this result; it does not choose a program to
  // start. A name with a slash already says where it is and is kept.
  if (nom.find('/') != std::string::npos) return nom;
  const char* path = std::getenv("PATH");
  // Without a usable PATH, and likewise when no folder matches, the name comes back unchanged.
  if (path == nullptr || !base::utf8::is_valid(path)) return nom;
  std::string_view reste(path);
  while (true) {
    const std::size_t deux_points = reste.find(':');
    std::string_view piece = reste.substr(0, deux_points);
    while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
    // The first folder of PATH holding a regular file of that name wins. An empty piece gives the
    // bare name, looked up in the working folder.
    const fs::path candidat = fs::path(std::string(piece)) / nom;
    std::error_code ec;
    if (fs::is_regular_file(candidat, ec)) return candidat.string();
    // Tested after the lookup, so the last piece, which has no colon behind it, is still tried.
    if (deux_points == std::string_view::npos) break;
    reste.remove_prefix(deux_points + 1);
  }
  return nom;
}

}  // namespace

// Returned as text and not printed, since principal shows it both for --help and for an empty
// command line.
std::string aide() {
  std::string t;
  auto l = [&](const std::string& s) { t += s + "\n"; };
  l(TITRE);
  l("");
  l(USAGE);
  l("");
  l(std::string("graphasm-driver 0.1.0 : portage ") + LANGAGE +
    " de graphasm.py 4.0.0, restreint à la ligne d'assemblage ORVAN ;");
  l("le cœur est graphasm-bin (variable GRAPHASM_BIN, sinon le binaire voisin de graphasm-driver).");
  l("");
  l("Options portées :");
  l("  -o <output_dir>             directory to store all the resulting files (required)");
  l("  --isolate                   this flag is highly recommended for high-coverage isolate and multi-cell data");
  l("  -1 <filename>               file with forward paired-end reads");
  l("  -2 <filename>               file with reverse paired-end reads");
  l("  -s <filename>               file with unpaired reads");
  l("  --only-assembler            runs only assembling (without read error correction)");
  l("  -t, --threads <int>         number of threads. [default: 16]");
  l("  -m, --memory <int>          RAM limit for GraphAsm in Gb [default: min(250, MemTotal)] —");
  l("                              transmis au cœur (RLIMIT_DATA Linux ; engagement privé Windows)");
  l("  -k <int> [<int> ...]        list of k-mer sizes (must be odd and less than 128)");
  l("                              [default: 'auto']");
  l("  --cov-cutoff <float>        coverage cutoff value (a positive float number, or 'auto', or 'off')");
  l("                              [default: 'off']");
  l("  -h, --help                  prints this usage message");
  l("  -v, --version               prints version");
  l("");
  l("Toute autre option de graphasm.py est refusée (code 255). Le mode par défaut (sans");
  // The last line is added without a line feed because imprimer supplies it.
  t += "--isolate ni --only-assembler) est refusé : il lancerait ReadMender, non porté.";
  return t;
}

// Gives whole GiB, rounded down and capped at 250: 17179869184 bytes give 16, 15.6 GiB give 15 and
// 512 GiB give 250. An unknown or zero size also gives 250.
std::int64_t memoire_par_defaut(std::optional<std::uint64_t> octets) {
  if (!octets || *octets == 0) return 250;
  const double gio = std::min(static_cast<double>(*octets) / static_cast<double>(1ULL << 30), 250.0);
  return static_cast<std::int64_t>(std::trunc(gio));
}

// An absent option is passed on as 0 and a given one as itself, with 16 as the second argument in
// both cases.
std::int64_t threads_retenus(std::optional<std::int64_t> option) {
  // The value was checked to be at least 1 before this.
  return base::usable_threads(option ? std::max<std::int64_t>(*option, 1) : 0, 16);
}

int principal(int argc, char** argv) {
  // A console that went away must not end the run: its write errors are ignored line by line.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> tous;
  // Everything after this works on the decoded texts, so paths and messages hold valid UTF-8
  // whatever bytes came in.
  for (int i = 0; i < argc; ++i) tous.push_back(base::utf8::decode_lossy(argv[i]));
  std::string prog = NOM_PAR_DEFAUT;
  // argv may be empty, and argv[0] may have no file name part; the default name then stands in the
  // usage messages.
  if (!tous.empty()) {
    const std::string nom = fs::path(tous[0]).filename().string();
    if (!nom.empty()) prog = nom;
  }
  // With no argument at all the range is empty, which avoids stepping past the end of an empty
  // vector.
  const std::vector<std::string> args(tous.empty() ? tous.end() : tous.begin() + 1, tous.end());

  // Looked for before any parsing, so a request to resume is refused with its own message whatever
  // else the command line holds.
  if (const auto s = option_de_reprise(args))
    erreur_sans_journal(
        *s + " (reprise d'un run) n'est pas porté par graphasm-driver : relancez dans un répertoire -o neuf.", 255);
  // A separate quick scan for -o comes before the full parse, so the warning about a used folder
  // also appears when the full parse then ends in help or an error.
  const SortieMini mini = sortie_mini_analyseur(args);
  if (mini.erreur) erreur_argparse("usage: " + prog + " [-o OUTPUT_DIR]", prog, *mini.erreur);
  if (mini.valeur) {
    const std::string abs = python::abspath(*mini.valeur, plateforme::dossier_courant());
    std::error_code ec;
    fs::directory_iterator it(abs, ec);
    // A folder that does not exist sets ec and gives no warning; a default-constructed iterator is
    // the end, so an empty folder gives none either.
    if (!ec && it != fs::directory_iterator())
      avertissement_sans_journal("output dir is not empty! Please, clean output directory before run.");
  }
  if (args.empty()) {
    imprimer(aide());
    return 0;
  }
  const Analyse analyse = analyser(args);
  switch (analyse.genre) {
    case Analyse::Genre::Aide:
      imprimer(aide());
      return 0;
    case Analyse::Genre::Version:
      imprimer(TITRE);
      return 0;
    case Analyse::Genre::Erreur:
      // No break is needed: the function never returns, so control cannot fall into the next case.
      erreur_argparse(std::string(TITRE) + "\n\n" + USAGE, "graphasm.py", analyse.message);
    case Analyse::Genre::Options:
      break;
  }
  const Options& o = analyse.options;
  const std::string dossier = plateforme::dossier_courant();
  // Exists from here on but has no file open until ouvrir_journal below. Errors reported through
  // it before then reach the console alone.
  Journal journal;

  if (!o.sortie) erreur_sans_journal("the output_dir is not set! It is a mandatory parameter (-o output_dir).", 255);
  Parametres p;
  // Made absolute once, and every output path below is built from it, so the log and the
  // description files do not depend on the working folder.
  p.sortie = python::abspath(*o.sortie, dossier);
  if (non_ascii(p.sortie))
    erreur_sans_journal("path contains non-ASCII characters: " + p.sortie + " (output directory)", 255);

  // Contradictory options are refused before options that are not carried, so the user first
  // learns of the contradiction.
  if (o.only_error_correction && o.only_assembler)
    erreur_sans_journal("you cannot specify --only-error-correction and --only-assembler simultaneously", 255);
  if (o.isolate && o.only_error_correction)
    journal.erreur("you cannot specify --only-error-correction in isolate mode!", 255);
  // careful and mismatch_correction have three states. An absent option is equal neither to true
  // nor to false, so these tests fire only on values the user gave.
  if (o.careful == false && o.mismatch_correction == true)
    erreur_sans_journal("you cannot specify --mismatch-correction and --careful:false simultaneously", 255);
  if (o.careful == true && o.mismatch_correction == false)
    erreur_sans_journal("you cannot specify --mismatch-correction:false and --careful simultaneously", 255);
  if (o.isolate && (o.careful == true || o.mismatch_correction == true))
    journal.erreur("you cannot specify --mismatch-correction or --careful in isolate mode!", 255);
  if (o.isolate && o.only_assembler)
    avertissement_sans_journal("Isolate mode already implies --only-assembler, so this option has no effect.");

  // Gathers all the refused names into one message, separated by commas, so the user need not
  // remove them one run at a time.
  if (!o.non_portees.empty()) {
    std::string liste;
    for (const auto& n : o.non_portees) liste += (liste.empty() ? "" : ", ") + n;
    erreur_sans_journal(
        "option(s) de graphasm.py non portée(s) par graphasm-driver : " + liste +
            ". Le portage est limité à la ligne ORVAN : -1/-2 ou -s, -o, -t/--threads, -m/--memory, -k, "
            "--isolate, --cov-cutoff, --only-assembler.",
        255);
  }
  // Past this point at least one of the two modes is set, which is why the log can state "ONLY
  // assembling" without a test.
  if (!o.isolate && !o.only_assembler)
    erreur_sans_journal(
        "mode par défaut refusé : sans --isolate ni --only-assembler, graphasm.py lance la correction d'erreurs "
        "ReadMender (graphasm-mender), qui n'est pas portée. Utilisez --isolate (ligne ORVAN) ou --only-assembler.",
        255);
  for (const auto& entree : o.lectures)
    for (const auto& chemin : entree.second) {
      const std::size_t dp = chemin.find(':');
      if (dp == std::string::npos) continue;
      const std::string prefixe = chemin.substr(0, dp);
      // The text before the first colon is tested as if it were an extension: "fastq:r.fq" is
      // looked up as "x.fastq" and refused when the type is known. A prefix that is no known type
      // is taken as part of the path.
      if (jeu::type_de_fichier("x." + prefixe))
        erreur_sans_journal("préfixe de format « " + prefixe + ": » non porté par graphasm-driver : " + chemin, 255);
    }
  if ((o.threads && *o.threads < 1) || (o.memoire && *o.memoire < 1))
    erreur_sans_journal("valeur non portée par graphasm-driver : --threads et --memory doivent être >= 1.", 255);
  {
    std::error_code ec;
    // Comes after all the checks on option values, so a command line refused by them does not
    // leave a new folder behind.
    if (!fs::is_directory(p.sortie, ec)) {
      fs::create_directories(p.sortie, ec);
      if (ec) erreur_sans_journal("exception caught: " + ec.message(), 255);
    }
  }
  if (!o.isolate)
    avertissement_sans_journal(
        "No assembly mode was specified! If you intend to assemble high-coverage multi-cell/isolate data, use "
        "'--isolate' option.");
  // Must stay ahead of the next statement: for an empty list depuis returns nothing, and there
  // would be no value to take.
  if (o.lectures.empty()) journal.erreur("you should specify at least one file with reads!", 255);

  const Bibliotheque biblio = *Bibliotheque::depuis(o.lectures, dossier);
  jeu::verifier(biblio, journal);
  {
    const auto gauche = biblio.de_type(TypeLectures::Gauche), droite = biblio.de_type(TypeLectures::Droite),
               seules = biblio.de_type(TypeLectures::Seule);
    // entrees counts the groups and de_type the files of one type, so both are needed. "-1 a -2 b"
    // gives two groups with one file each and passes; adding "-s c" gives a third group and is
    // refused.
    const bool seule = biblio.entrees.size() == 1 && seules.size() == 1;
    const bool paire = biblio.entrees.size() == 2 && gauche.size() == 1 && droite.size() == 1;
    if (!seule && !paire)
      journal.erreur(
          "forme de jeu non portée par graphasm-driver : graphasm-bin n'accepte qu'une paire (-1 R1 -2 R2) ou un "
          "fichier de lectures seules (-s R).",
          255);
  }
  // The type comes from the name, and a name of unknown type is refused like a FASTA or BAM one,
  // because nothing also differs from "fastq".
  for (const auto& f : biblio.fichiers())
    if (jeu::type_de_fichier(f) != std::optional<std::string>("fastq"))
      journal.erreur("format de lectures non porté par graphasm-driver (FASTQ seulement) : " + f, 255);
  // Has to precede the first write into the output folder, input_dataset.yaml just below, and the
  // opening of the log, which truncates an existing one.
  if (auto refus = sorties_sur_entrees(p.sortie, biblio.fichiers())) erreur_sans_journal(*refus, 255);
  try {
    base::write_file_atomic(fs::path(p.sortie) / "input_dataset.yaml", jeu::yaml_du_jeu(biblio));
  } catch (const std::exception& e) {
    journal.erreur(std::string("exception caught: ") + e.what(), 255);
  }

  // Relies on the earlier check that a given value is at least 1. The log shows the number
  // retained here, which may differ from the one asked for.
  p.threads = threads_retenus(o.threads);
  p.memoire = o.memoire ? *o.memoire : memoire_par_defaut(plateforme::memoire_physique());
  // Filled only for an explicit list. Both an absent -k and "auto" leave p.kmers empty, and the
  // log then announces an automatic choice.
  if (o.kmers)
    if (const auto* liste = std::get_if<std::vector<std::uint32_t>>(&*o.kmers)) p.kmers = *liste;
  p.dossier_tmp = p.sortie + "/tmp";
  p.cov_cutoff = o.cov_cutoff.value_or(CovCutoff{});
  p.isolate = o.isolate;

  // A log that cannot be opened ends the run, whereas params.txt is optional: its error is dropped
  // and the run goes on without it.
  if (auto e = journal.ouvrir_journal(p.sortie + "/graphasm.log")) erreur_sans_journal("exception caught: " + *e, 255);
  (void)journal.ouvrir_params(p.sortie + "/params.txt");

  // Maps each path as typed to its absolute form. emplace keeps the first entry, so a path given
  // twice causes no conflict.
  std::map<std::string, std::string> absolus;
  absolus.emplace(*o.sortie, p.sortie);
  // Pairs the two lists by position, so the library must keep the groups and files in the order
  // and number of o.lectures.
  for (std::size_t i = 0; i < o.lectures.size(); ++i)
    for (std::size_t j = 0; j < o.lectures[i].second.size(); ++j)
      absolus.emplace(o.lectures[i].second[j], biblio.entrees[i].second[j]);
  std::string ligne = "Command line: ";
  for (std::size_t i = 0; i < tous.size(); ++i) {
    std::string a = i == 0 ? programme_sur_path(tous[0]) : tous[i];
    // Replaces only an argument that equals a known path as a whole. From /work, the word "out"
    // after -o becomes "/work/out", but a glued "-oout" stays as typed. The program name at index
    // 0 is left out of this.
    if (i > 0)
      if (const auto it = absolus.find(a); it != absolus.end()) a = it->second;
    // Each word is followed by a tab, the last one included.
    ligne += a + "\t";
  }
  journal.info(ligne);
  journal.info("");
  journal.info("System information:");
  journal.info(std::string("  GraphAsm version: ") + VERSION_ASSEMBLEUR);
  journal.info(std::string("  Python version: N/A (graphasm-driver ") + VERSION_PILOTE + ", " + LANGAGE + ")");
  journal.info("  OS: Windows-x86_64");
  journal.info("");
  journal.info("Output dir: " + p.sortie);
  journal.info("Mode: ONLY assembling (without read error correction)");
  journal.info("Debug mode is turned OFF");
  journal.info("");
  journal.info("Dataset parameters:");
  if (o.isolate) {
    journal.info("  Isolate mode");
  } else {
    journal.info("  Standard mode");
    journal.info(
        "  For multi-cell/isolate data we recommend to use '--isolate' option; for single-cell MDA data use '--sc'; "
        "for metagenomic data use '--meta'; for RNA-Seq use '--rna'.");
  }
  journal.info("  Reads:");
  jeu::afficher_lectures(biblio, journal);
  journal.info("Assembly parameters:");
  journal.info(p.kmers ? "  k: " + python::repr_liste_int(*p.kmers) : "  k: automatic selection based on read length");
  journal.info("  Repeat resolution is enabled");
  journal.info("  Mismatch careful mode is turned OFF");
  journal.info("  MismatchCorrector will be SKIPPED");
  switch (p.cov_cutoff.mode) {
    case CovCutoff::Mode::Off:
      journal.info("  Coverage cutoff is turned OFF");
      break;
    case CovCutoff::Mode::Auto:
      journal.info("  Coverage cutoff is turned ON and threshold will be auto-detected");
      break;
    case CovCutoff::Mode::Valeur:
      journal.info("  Coverage cutoff is turned ON and threshold is " + base::format_fixed(p.cov_cutoff.valeur, 6));
      break;
  }
  journal.info("  Assembly graph output will use GFA v1.2 format");
  journal.info("Other parameters:");
  journal.info("  Dir for temp files: " + p.dossier_tmp);
  journal.info("  Threads: " + std::to_string(p.threads));
  journal.info("  Memory limit (in Gb): " + std::to_string(p.memoire));
  journal.info("");
  // Everything logged since the files were opened also went to params.txt. Closing it here limits
  // that file to the command line and the settings; the lines that follow go to the console and
  // the log alone.
  journal.fermer_params();
  journal.info("\n======= GraphAsm pipeline started. Log can be found here: " + p.sortie + "/graphasm.log\n");

  std::string coeur;
  const char* variable = std::getenv("GRAPHASM_BIN");
  // A variable that is set but empty counts as unset. The order is the variable, then the program
  // beside the driver, then the bare name, which the check below looks up in the working folder.
  if (variable != nullptr && *variable != '\0') {
    coeur = variable;
  } else if (const auto exe = plateforme::chemin_programme(); exe && !fs::path(*exe).parent_path().empty()) {
    coeur = (fs::path(*exe).parent_path() / NOM_COEUR).string();
  } else {
    coeur = NOM_COEUR;
  }
  {
    std::error_code ec;
    if (!fs::is_regular_file(coeur, ec)) journal.erreur("GraphAsm binaries not found: " + coeur, 255);
  }
  // A program handed over opened (the engine's, its bytes checked) is started through its
  // descriptor but named by its file, in the log, the description files and its argv[0]:
  // run_graphasm.sh can be run again, and the process list shows the program.
  std::string lance;
  // std::exchange stores the file name in coeur and returns the old value for lance. If
  // "/proc/self/fd/5" was opened from "/opt/a/graphasm-bin", coeur becomes the latter and lance
  // the former. For an ordinary path lance stays empty.
  if (auto fichier = plateforme::fichier_ouvert(coeur)) lance = std::exchange(coeur, std::move(*fichier));
  // Set before the stages start, because the closing block is also written on the failure path and
  // has to name the log there too.
  journal.definir_fin(Final{p.sortie + "/graphasm.log"});
  executer_pipeline(p, biblio.entrees, coeur, journal, lance);
  // Reached only when the pipeline returns; a failure reported through the journal writes its own
  // closing block and ends the process.
  journal.ecrire_final();
  return 0;
}

}  // namespace orvan::graphasm::driver
