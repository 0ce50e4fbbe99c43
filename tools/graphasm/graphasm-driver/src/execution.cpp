/*
 * Runs one assembly from its parameters to its published results. executer_pipeline makes a
 * scratch folder, estimates the read length, derives the K values, writes one configuration folder
 * per K, builds the list of stages, saves that list as a script and as YAML, then walks it in
 * order. One stage starts the external assembler, which is given the whole K list; its output is
 * streamed into the journal, and its results go from the scratch folder to the output folder
 * before a later stage deletes the scratch. Failures go to the journal's error call, which the
 * code relies on not to return.
 */
#include "orvan/graphasm/driver/execution.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "noms_a_soi.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/driver/configs.hpp"
#include "orvan/graphasm/driver/jeu.hpp"
#include "orvan/graphasm/driver/journal.hpp"
#include "orvan/graphasm/driver/kmers.hpp"
#include "orvan/graphasm/driver/pipeline.hpp"
#include "orvan/graphasm/driver/plateforme.hpp"
#include "orvan/graphasm/driver/python.hpp"

// POSIX leaves this declaration to the program. It has to stay at global scope: inside the
// namespace below it would name a different variable.
extern char** environ;

namespace orvan::graphasm::driver {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LIGNE_K = "Selected K values: ";

bool commence_par(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Ends the run with code 255 from a catch block. The noreturn mark holds only if Journal::erreur
// does not return, and callers lean on it: nothing after such a block tests whether the try
// succeeded.
[[noreturn]] void exception(Journal& journal, const std::exception& e) {
  journal.erreur(std::string("exception caught: ") + e.what(), 255);
}

// The copy reaches its name only once complete, so a reader never sees half a file.
// The temporary is made anew under a name no one can know before the run: never a file or a link
// left there.
void copier_atomique(const fs::path& source, const fs::path& cible) {
  const std::string octets = base::read_file(source);
  fs::path tmp;
  // Beside the target means on the same file system, which rename needs: across file systems it
  // fails instead of replacing the name in one step.
  const int fd = base::open_temp_beside(cible, tmp, 0644);
  if (fd < 0) throw fs::filesystem_error("copie", cible, std::error_code(errno, std::generic_category()));
  int err = base::write_all(fd, octets);
  // close runs even after a failed write, being the left operand, and err keeps the first failure.
  // Its own error counts too, since some file systems report a failed write only there.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), cible.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw fs::filesystem_error("copie", cible, std::error_code(err, std::generic_category()));
  }
}

// The scratch folder of a run: "graphasm_<pid>-" and 8 random letters and digits. The process id
// lets the next run in the same folder remove what a driver that was killed left (its assembler
// dies with it).
constexpr char SCRATCH_STEM[] = "graphasm_";
constexpr std::size_t SCRATCH_RANDOM = 8;

// Makes a new scratch folder and returns its path. Creating the folder is itself the test for a
// free name: there is no separate check beforehand, so two runs cannot both settle on the same
// one.
fs::path mkdtemp(const fs::path& dossier) {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t graine = 0;
  // A failed or short getrandom falls back to the clock, which repeats within one second; the
  // process id mixed in below keeps two drivers started in the same second apart.
  if (::getrandom(&graine, sizeof graine, 0) != static_cast<ssize_t>(sizeof graine))
    graine = static_cast<std::uint64_t>(::time(nullptr)) * 0x9E3779B97F4A7C15ULL;
  graine ^= static_cast<std::uint64_t>(::getpid()) << 16;
  for (std::uint64_t a = 0; a < 100; ++a) {
    // splitmix64 of the seed and the attempt number: a fresh value at every attempt.
    std::uint64_t h = (graine += 0x9E3779B97F4A7C15ULL) ^ a;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    h ^= h >> 31;
    std::string nom = SCRATCH_STEM + std::to_string(::getpid()) + "-";
    for (std::size_t i = 0; i < SCRATCH_RANDOM; ++i) {
      // Takes base-36 digits from h, lowest first: h = 38 gives 'c' (38 % 36 = 2), then 'b' (38 /
      // 36 = 1). Eight digits use about 2.8e12 values, well inside 64 bits.
      nom += ALPHABET[h % 36];
      h /= 36;
    }
    const fs::path chemin = dossier / nom;
    // Private to the user whatever the umask: no one else may put anything in it.
    if (base::make_new_folder(chemin) == 0) return chemin;
    // A taken name leads to another draw. Other failures, such as a missing parent folder, would
    // only repeat, so they are thrown at once.
    if (errno != EEXIST) throw fs::filesystem_error("mkdtemp", chemin, std::error_code(errno, std::generic_category()));
  }
  throw base::Error("mkdtemp : noms épuisés");
}

void supprimer(const std::string& sortie, const std::vector<std::string>& liste) {
  for (const auto& entree : liste) {
    if (!supprime_dans_la_sortie(entree)) continue;
    const fs::path p = fs::path(sortie) / entree;
    std::error_code ec;
    // symlink_status looks at the entry itself: a link to a folder is not taken for a folder, so
    // the link is removed and its target left alone. Absent entries are skipped, and removal
    // errors do not stop the run.
    const auto st = fs::symlink_status(p, ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      fs::remove_all(p, ec);
    } else if (fs::exists(st)) {
      fs::remove(p, ec);
    }
  }
}

// Text put under the message of an abnormal end. Statuses other than -11 give "None"; for -11 the
// kernel release is read, and the WSL advice is returned if it contains "microsoft" in any letter
// case, otherwise an empty string.
std::string indice_statut(int c) {
  if (c != -11) return "None";
  std::ifstream in("/proc/sys/kernel/osrelease");
  if (!in) return "";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string t = ss.str();
  for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (t.find("microsoft") == std::string::npos) return "";
  return "1. WSL is an unsupported platform\n2. If GraphAsm crashes, then you might want to compile it from sources\n"
         "3. If nothing works, run on real Linux";
}

// Cuts a stream of bytes into journal lines. reste carries the unfinished tail between calls:
// "ab\ncd" logs "ab" and keeps "cd", and a following "e\n" logs "cde". With fin true the tail is
// logged although no LF ended it.
void rapporter_lignes(std::string& reste, std::string_view octets, bool fin, Journal& journal) {
  reste.append(octets);
  std::size_t debut = 0;
  while (true) {
    std::size_t nl = reste.find('\n', debut);
    if (nl == std::string::npos) {
      if (!fin) break;
      nl = reste.size();
      if (debut >= nl) break;
    }
    // Decoding waits for the whole line, so a multi-byte character split between two reads is
    // joined again first. Lines left empty after trimming are not logged.
    const std::string ligne = base::utf8::decode_lossy(std::string_view(reste).substr(debut, nl - debut));
    const std::string_view net = base::utf8::trim_end(ligne);
    if (!net.empty()) journal.info(std::string(net));
    debut = nl + 1;
    if (debut > reste.size()) break;
  }
  reste.erase(0, std::min(debut, reste.size()));
}

void executer_commande(const Commande& c, Journal& journal) {
  const std::string texte = c.texte();
  journal.info("\n== Running: " + texte + "\n");
  std::string programme = c.path;
  std::vector<std::string> args = c.args;
  std::vector<std::string> affectations;
  if (c.path == "env") {
    // The "env" command is unrolled here: leading NAME=value words become assignments and the next
    // word the program. A word starting with "/" ends the search even if it holds '=', so
    // "/data/k=5/bin" is taken as the program.
    std::size_t i = 0;
    while (i < c.args.size() && c.args[i].find('=') != std::string::npos && !commence_par(c.args[i], "/")) ++i;
    if (i < c.args.size()) {
      affectations.assign(c.args.begin(), c.args.begin() + static_cast<long>(i));
      programme = c.args[i];
      args.assign(c.args.begin() + static_cast<long>(i) + 1, c.args.end());
    } else {
      // With assignments alone there is no program to find, so env itself runs with its arguments
      // unchanged.
      programme = "/usr/bin/env";
    }
  }
  std::vector<std::string> base_env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) base_env.emplace_back(*e);
  plateforme::Enfant enfant;
  try {
    enfant = plateforme::lancer(programme, args, environnement_enfant(base_env, affectations), c.action.lance);
  } catch (const std::exception& e) {
    journal.erreur(std::string("exception caught: ") + e.what() + " (" + c.path + ")", 255);
  }
  std::string reste;
  char tampon[8192];
  while (true) {
    // The output is read to its end before the child is waited for. In the other order, a child
    // blocked on a full pipe would never exit and the wait would never end.
    const ssize_t n = ::read(enfant.sortie, tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rapporter_lignes(reste, std::string_view(tampon, static_cast<std::size_t>(n)), false, journal);
  }
  rapporter_lignes(reste, {}, true, journal);
  int statut = 0;
  try {
    statut = plateforme::attendre(enfant);
  } catch (const std::exception& e) {
    exception(journal, e);
  }
  // The exit code keeps the low 8 bits of the status: -11 becomes 245, 1 stays 1.
  if (statut != 0) {
    journal.erreur("system call for: \"" + c.repr_liste() + "\" finished abnormally, OS return value: " +
                       std::to_string(statut) + "\n" + indice_statut(statut),
                   static_cast<std::uint8_t>(statut & 0xFF));
  }
}

// Checks the assembler's K values, then copies the last K's results from the scratch folder to the
// output folder. ks must not be empty. This has to run before the "Copy files" stage, which takes
// its sources from the folder filled here and then has the scratch folder on its deletion list.
void publier_k_dernier(const std::vector<std::uint32_t>& ks, const fs::path& sortie, const fs::path& tmp,
                       Journal& journal) {
  std::string log;
  // executer_commande logged the assembler's output, so its K line is looked up in the journal's
  // file. Without such a file log stays empty, no line is found and the run is refused.
  if (const auto chemin = journal.chemin_journal()) {
    std::ifstream in(*chemin, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
  }
  std::optional<std::string> r;
  // Walks the log backwards so that the latest matching line wins. fin is the exclusive end of the
  // current line: in "a\nb\n" (4 bytes) the lines start at 4 (empty), 2 ("b") and 0 ("a").
  std::size_t fin = log.size();
  while (!r) {
    // At fin = 0 the search is skipped: fin - 1 would wrap to the largest size and rfind would
    // scan the whole log again.
    const std::size_t debut_l = fin == 0 ? std::string::npos : log.rfind('\n', fin - 1);
    const std::size_t debut = debut_l == std::string::npos ? 0 : debut_l + 1;
    std::string_view ligne = std::string_view(log).substr(debut, fin - debut);
    if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
    if (commence_par(ligne, LIGNE_K)) r = std::string(ligne.substr(LIGNE_K.size()));
    if (debut == 0) break;
    fin = debut - 1;
  }
  const std::string e = python::repr_liste_int(ks);
  if (!r || *r != e)
    journal.erreur("graphasm-bin a retenu les K " + r.value_or("(ligne « Selected K values » absente)") +
                       " alors que graphasm-driver a calculé " + e + " : run refusé.",
                   255);
  const std::string nom_k = "K" + std::to_string(ks.back());
  const fs::path tk = tmp / nom_k;
  std::error_code ec;
  if (!fs::is_regular_file(tk / "final_contigs.fasta", ec))
    journal.erreur("graphasm-bin s'est terminé sans écrire " + (tk / "final_contigs.fasta").string() +
                       " : sortie du cœur incomplète.",
                   255);
  try {
    const fs::path dest = sortie / nom_k;
    fs::create_directories(dest);
    for (const char* f :
         {"final_contigs.fasta", "final_contigs.paths", "scaffolds.fasta", "scaffolds.paths", "assembly_graph.fastg",
          "assembly_graph_with_scaffolds.gfa", "assembly_graph_after_simplification.gfa"})
      if (fs::is_regular_file(tk / f, ec)) copier_atomique(tk / f, dest / f);
    const fs::path rr =
        fs::is_regular_file(tk / "before_rr.fasta", ec) ? tk / "before_rr.fasta" : tmp / "before_rr.fasta";
    if (fs::is_regular_file(rr, ec)) copier_atomique(rr, dest / "before_rr.fasta");
    noms::dossier_a_soi(dest / "path_extend");
  } catch (const std::exception& x) {
    exception(journal, x);
  }
}

}  // namespace

// Builds the child's environment: inherited variables less those starting with "GASM_" or
// PREFIXE_POOL, then LC_ALL=C, then the command's assignments, which can override it. The filter
// covers inherited variables alone, so a GASM_ variable assigned by the command reaches the child.
std::vector<std::string> environnement_enfant(const std::vector<std::string>& base,
                                              const std::vector<std::string>& affectations) {
  std::vector<std::string> env;
  auto poser = [&](const std::string& nom, const std::string& valeur) {
    // Entries of the same name are erased first, so a name set here appears once. Comparing the
    // '=' as well keeps LC_ALL from matching a longer name such as LC_ALL_X.
    std::erase_if(env, [&](const std::string& v) { return v.compare(0, nom.size() + 1, nom + "=") == 0; });
    env.push_back(nom + "=" + valeur);
  };
  for (const auto& v : base) {
    if (commence_par(v, "GASM_") || commence_par(v, PREFIXE_POOL)) continue;
    env.push_back(v);
  }
  poser("LC_ALL", "C");
  for (const auto& a : affectations) {
    // An assignment must contain '=', as the words picked by executer_commande do. The cut is at
    // the first one: "A=b=c" gives A the value "b=c".
    const std::size_t eq = a.find('=');
    poser(a.substr(0, eq), a.substr(eq + 1));
  }
  return env;
}

void executer_pipeline(const Parametres& p,
                       const std::vector<std::pair<TypeLectures, std::vector<std::string>>>& entrees,
                       const std::string& graphasm_bin, Journal& journal, const std::string& graphasm_bin_lance) {
  const fs::path out(p.sortie);
  // Read before run_graphasm.yaml is overwritten further down with this run's stages. The list
  // comes from the earlier run and becomes the deletions of the first stage.
  const std::vector<std::string> del_precedents = del_after_precedents(out / "run_graphasm.yaml");
  fs::path tmp;
  try {
    fs::create_directories(p.dossier_tmp);
    base::remove_ended_processes_folders(fs::path(p.dossier_tmp) / SCRATCH_STEM, SCRATCH_RANDOM);
    tmp = mkdtemp(p.dossier_tmp);
  } catch (const std::exception& e) {
    exception(journal, e);
  }
  const std::string tmps = base::utf8::decode_lossy(tmp.string());
  journal.definir_tmp_courant(tmp.string());
  try {
    base::write_file_atomic(out / "dataset.info",
                            "reads\t" + python::process_spaces(p.sortie + "/input_dataset.yaml") + "\n");
    fs::create_directories(out / "misc");
  } catch (const std::exception& e) {
    exception(journal, e);
  }

  std::vector<std::string> fichiers;
  for (const auto& e : entrees) fichiers.insert(fichiers.end(), e.second.begin(), e.second.end());
  std::uint64_t L = 0;
  for (const auto& f : fichiers) L = std::max(L, jeu::longueur_max(f, journal));
  journal.info("\nReads length: " + std::to_string(L) + "\n");
  auto [ks, messages] = kmers::generer_k(L, p.kmers);
  for (const auto& m : messages) journal.info(m);
  // The code below calls ks.back(), which is undefined on an empty list, so the run has to end
  // here.
  if (ks.empty())
    journal.erreur("aucun K inférieur à la longueur de lecture estimée (" + std::to_string(L) +
                       ") : cas non porté par graphasm-driver.",
                   255);

  std::string sewage;
  if (const auto exe = plateforme::chemin_programme()) {
    // Two steps up from the executable: /opt/g/bin/driver gives /opt/g, and so
    // /opt/g/share/graphasm/sewage/usher_barcodes.csv.
    const fs::path racine = fs::path(*exe).parent_path().parent_path();
    if (!racine.empty()) sewage = (racine / "share/graphasm/sewage/usher_barcodes.csv").string();
  }
  try {
    configs::copier_configs(out / "configs");
  } catch (const std::exception& e) {
    exception(journal, e);
  }
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const std::uint32_t k = ks[i];
    // These flags steer the settings below. For K values 21, 33, 55: 21 has no additional contigs,
    // 33 takes those of K21 and 55 those of K33, and 55 alone is the main iteration. With a single
    // K both flags are true.
    const bool premier = i == 0, dernier = i + 1 == ks.size();
    const fs::path dossier = out / ("K" + std::to_string(k)) / "configs";
    try {
      configs::copier_debruijn(out / "configs", dossier);
    } catch (const std::exception& e) {
      exception(journal, e);
    }
    std::vector<std::pair<std::string, std::string>> paires = {
        {"K", std::to_string(k)},
        {"dataset", python::process_spaces(p.sortie + "/dataset.info")},
        {"output_base", python::process_spaces(p.sortie)},
        {"tmp_dir", python::process_spaces(tmps)},
    };
    if (!premier)
      paires.emplace_back("additional_contigs",
                          python::process_spaces(p.sortie + "/K" + std::to_string(ks[i - 1]) + "/simplified_contigs"));
    paires.emplace_back("use_additional_contigs", premier ? "false" : "true");
    paires.emplace_back("main_iteration", dernier ? "true" : "false");
    paires.emplace_back("entry_point", "read_conversion");
    paires.emplace_back("load_from", p.sortie + "/K" + std::to_string(k) + "/saves");
    paires.emplace_back("checkpoints", "none");
    paires.emplace_back("developer_mode", "false");
    paires.emplace_back("sewage", "false");
    paires.emplace_back("sewage_matrix", sewage);
    paires.emplace_back("time_tracer_enabled", "false");
    paires.emplace_back("gap_closer_enable", k >= 55 || dernier ? "true" : "false");
    paires.emplace_back("rr_enable", dernier ? "true" : "false");
    paires.emplace_back("gfa11", "false");
    paires.emplace_back("max_threads", std::to_string(p.threads));
    paires.emplace_back("max_memory", std::to_string(p.memoire));
    paires.emplace_back("save_gp", "false");
    if (!dernier) paires.emplace_back("correct_mismatches", "false");
    // Off writes false and leaves coverage_threshold as the copied template has it; Auto writes
    // true with 0.0, and a given value writes true with that number.
    paires.emplace_back("use_coverage_threshold", p.cov_cutoff.mode == CovCutoff::Mode::Off ? "false" : "true");
    if (p.cov_cutoff.mode == CovCutoff::Mode::Auto) paires.emplace_back("coverage_threshold", "0.0");
    if (p.cov_cutoff.mode == CovCutoff::Mode::Valeur)
      paires.emplace_back("coverage_threshold", python::repr_float(p.cov_cutoff.valeur));
    if (auto e = configs::substituer(dossier / "config.info", paires)) journal.erreur(*e, 255);
  }

  const std::string cutoff = p.cov_cutoff.mode == CovCutoff::Mode::Off    ? "off"
                             : p.cov_cutoff.mode == CovCutoff::Mode::Auto ? "auto"
                                                                          : python::repr_float(p.cov_cutoff.valeur);
  std::vector<Commande> etapes;
  etapes.push_back(Commande::vide("Before start", "before_start"));
  etapes.back().del_after = del_precedents;
  etapes.push_back(Commande::vide("Assembling", "as_startoff"));
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const std::string nom = "K" + std::to_string(ks[i]);
    Commande c = Commande::vide(nom, "k" + std::to_string(ks[i]));
    c.config_dir = nom;
    // The first K alone carries a command, and it hands the assembler every K at once; the stages
    // of the later K values start no program.
    if (i == 0) {
      c.path = "env";
      c.args = {"GASM_PATH_DEBUG_DIR=" + tmps, std::string(VARIABLE_FILS_POOL) + "=" + std::to_string(p.threads),
                graphasm_bin, tmps};
      if (fichiers.size() == 2) {
        c.args.insert(c.args.end(), {fichiers[0], fichiers[1], "--corrected", fichiers[0], fichiers[1]});
      } else {
        c.args.insert(c.args.end(), {"-s", fichiers.at(0)});
      }
      std::string liste;
      for (auto k : ks) liste += (liste.empty() ? "" : ",") + std::to_string(k);
      c.args.insert(c.args.end(), {"-k", liste});
      if (p.isolate) c.args.push_back("--isolate");
      c.args.insert(c.args.end(),
                    {"--cov-cutoff", cutoff, "-t", std::to_string(p.threads), "--memory", std::to_string(p.memoire)});
      c.action.genre = Action::Genre::Coeur;
      c.action.lance = graphasm_bin_lance;
    }
    etapes.push_back(std::move(c));
  }
  const fs::path dossier_kl = out / ("K" + std::to_string(ks.back()));
  {
    Commande c = Commande::vide("Copy files", "copy_files");
    // The scratch folder is listed for deletion after this stage, so no later stage may read from
    // it. relpath is needed because deletions are taken relative to the output folder.
    c.del_after = {".bin_reads", python::relpath(tmps, p.sortie)};
    c.action.genre = Action::Genre::Copie;
    for (const auto& [source, cible] : std::vector<std::pair<const char*, const char*>>{
             {"before_rr.fasta", "before_rr.fasta"},
             {"assembly_graph_after_simplification.gfa", "assembly_graph_after_simplification.gfa"},
             {"final_contigs.fasta", "contigs.fasta"},
             {"first_pe_contigs.fasta", "first_pe_contigs.fasta"},
             {"strain_graph.gfa", "strain_graph.gfa"},
             {"scaffolds.fasta", "scaffolds.fasta"},
             {"scaffolds.paths", "scaffolds.paths"},
             {"assembly_graph_with_scaffolds.gfa", "assembly_graph_with_scaffolds.gfa"},
             {"assembly_graph.fastg", "assembly_graph.fastg"},
             {"final_contigs.paths", "contigs.paths"}})
      c.action.copies.emplace_back((dossier_kl / source).string(), (out / cible).string());
    etapes.push_back(std::move(c));
  }
  etapes.push_back(Commande::vide("Assembling", "as_finish"));
  {
    Commande c = Commande::vide("Breaking scaffolds", "bs");
    c.action.genre = Action::Genre::Cassure;
    c.action.scaffolds = (out / "scaffolds.fasta").string();
    c.action.misc = (out / "misc").string();
    etapes.push_back(std::move(c));
  }
  etapes.push_back(Commande::vide("Terminate", "terminate"));
  etapes.back().del_after = {"configs"};
  try {
    ecrire_sh(etapes, out / "run_graphasm.sh");
    ecrire_yaml(etapes, out / "run_graphasm.yaml");
  } catch (const std::exception& e) {
    exception(journal, e);
  }

  for (std::size_t i = 0; i < etapes.size(); ++i) {
    const Commande& c = etapes[i];
    // Two stages share the title "Assembling", and short names decide who logs what: "as_startoff"
    // contains "_start" and logs only "started", "as_finish" logs only "finished", so the title
    // opens and closes once around the K stages.
    if (c.short_name.find("_finish") == std::string::npos) journal.info("\n===== " + c.stage + " started. \n");
    if (c.texte() == "true") {
      try {
        if (c.action.genre == Action::Genre::Copie) {
          std::error_code ec;
          for (const auto& [source, cible] : c.action.copies)
            if (fs::is_regular_file(source, ec)) copier_atomique(source, cible);
        } else if (c.action.genre == Action::Genre::Cassure) {
          etape_cassure(c.action.scaffolds, c.action.misc);
        }
      } catch (const std::exception& e) {
        exception(journal, e);
      }
    } else {
      executer_commande(c, journal);
      publier_k_dernier(ks, out, tmp, journal);
    }
    // Deletion comes after the stage's work: a failure above ends the run first and leaves these
    // files in place.
    supprimer(p.sortie, c.del_after);
    if (c.short_name.find("_start") == std::string::npos) journal.info("\n===== " + c.stage + " finished. \n");
    try {
      // The folder and its markers are the run's own names: a link at either is replaced, never
      // followed out of the output folder; a marker an earlier run left stays as it is.
      const fs::path etat = out / "pipeline_state";
      noms::dossier_a_soi(etat);
      // The index keeps markers in run order: with three K values the copy stage leaves
      // stage_5_copy_files. It is written once the work and the deletions are done.
      noms::marquer(etat / ("stage_" + std::to_string(i) + "_" + c.short_name));
    } catch (const std::exception& e) {
      exception(journal, e);
    }
  }

  for (const auto& [fichier, libelle_] : std::vector<std::pair<const char*, const char*>>{
           {"contigs.fasta", " * Assembled contigs are in "},
           {"scaffolds.fasta", " * Assembled scaffolds are in "},
           {"contigs.paths", " * Paths in the assembly graph corresponding to the contigs are in "},
           {"scaffolds.paths", " * Paths in the assembly graph corresponding to the scaffolds are in "},
           {"assembly_graph.fastg", " * Assembly graph is in "},
           {"assembly_graph_with_scaffolds.gfa", " * Assembly graph in GFA format is in "}}) {
    std::error_code ec;
    if (fs::is_regular_file(out / fichier, ec))
      journal.info(std::string(libelle_) + python::process_spaces((out / fichier).string()));
  }
  if (!journal.log_warnings(false)) journal.info("\n======= GraphAsm pipeline finished.");
}

}  // namespace orvan::graphasm::driver
