// The whole program, in process and as the built program, on reads simulated from a known genome.
#include "orvan/graphasm/bin/programme.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/scoped_env.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/graphasm/bin/chemins_maximaux.hpp"

extern char** environ;

namespace gb = orvan::graphasm::bin;
namespace fs = std::filesystem;

namespace {

class Programme : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dossier_ = fs::temp_directory_path() / ("graphasm_programme_" + std::to_string(getpid()));
    fs::create_directories(dossier_);
    std::mt19937_64 g(2024);
    genome_.resize(20000);
    for (auto& c : genome_) c = "ACGT"[g() % 4];
    // 100 bp pairs from 300 bp fragments at about 40x, 0.3 % substitutions; the second mate is on
    // the other strand, as sequencers give it.
    std::ostringstream f1, f2;
    const auto bruite = [&](std::string s) {
      for (auto& c : s)
        if (g() % 1000 < 3) c = "ACGT"[g() % 4];
      return s;
    };
    for (std::size_t i = 0; i < 4000; ++i) {
      const std::size_t p = g() % (genome_.size() - 300);
      std::string fragment = genome_.substr(p, 300);
      if (g() % 2) fragment = gb::reverse_complement(fragment);
      const std::string r1 = bruite(fragment.substr(0, 100)), r2 = bruite(gb::reverse_complement(fragment.substr(200)));
      f1 << "@p" << i << "/1\n" << r1 << "\n+\n" << std::string(100, 'I') << "\n";
      f2 << "@p" << i << "/2\n" << r2 << "\n+\n" << std::string(100, 'I') << "\n";
    }
    std::ofstream(dossier_ / "r1.fq") << f1.str();
    // The second file compressed, in two members.
    std::string gz;
    const std::string t = f2.str();
    orvan::base::gzip_member(std::string_view(t).substr(0, t.size() / 2), 6, gz);
    orvan::base::gzip_member(std::string_view(t).substr(t.size() / 2), 6, gz);
    std::ofstream(dossier_ / "r2.fq.gz", std::ios::binary) << gz;
  }
  static void TearDownTestSuite() { fs::remove_all(dossier_); }

  static std::string lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream text;
    if (f) text << f.rdbuf();
    return std::move(text).str();
  }
  static std::vector<std::string> sequences(const fs::path& fasta) {
    std::vector<std::string> r;
    std::istringstream in(lire(fasta));
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l[0] == '>') {
        r.emplace_back();
      } else if (!r.empty()) {
        r.back() += l;
      }
    }
    return r;
  }
  void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
    // The run set-up caps the process's data segment at the memory budget, which refuses the
    // address sanitizer's shadow mappings; the stages are covered one by one by the other tests.
    GTEST_SKIP() << "whole runs are not made under the address sanitizer";
#endif
  }
  int lancer(const std::string& sortie, std::vector<std::string> options = {}, int fils = 0) {
    std::vector<std::string> args{(dossier_ / sortie).string(), (dossier_ / "r1.fq").string(),
                                  (dossier_ / "r2.fq.gz").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::unique_ptr<tbb::global_control> limite;
    if (fils > 0) limite = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, fils);
    return gb::executer(args);
  }

  // How the built program ended: its exit status, or the signal that ended it.
  struct Fin {
    bool signal = false;
    int code = -1;
    std::string erreurs;
  };
  // Runs the built program on the pair of read files into `sortie` (K 21, two threads). With
  // `tuer_a`, it is killed as it writes the first standard-error line holding that text.
  static Fin lancer_programme(const fs::path& sortie, const std::string& tuer_a = "") {
    const std::string programme = ORVAN_BINARY_DIR "/bin/graphasm-bin";
    std::vector<std::string> args{
        programme, sortie.string(), (dossier_ / "r1.fq").string(), (dossier_ / "r2.fq.gz").string(), "-k", "21", "-t",
        "2"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int tube[2];
    if (::pipe(tube) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, tube[1], 2);
    posix_spawn_file_actions_addclose(&actions, tube[0]);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(tube[1]);
    Fin fin;
    if (r != 0) {
      ::close(tube[0]);
      return fin;
    }
    char bloc[4096];
    for (ssize_t n; (n = ::read(tube[0], bloc, sizeof bloc)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      fin.erreurs.append(bloc, static_cast<std::size_t>(n));
      if (!tuer_a.empty() && fin.erreurs.find(tuer_a) != std::string::npos) {
        ::kill(pid, SIGKILL);
        break;
      }
    }
    ::close(tube[0]);
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    fin.signal = WIFSIGNALED(statut);
    fin.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return fin;
  }

  static inline fs::path dossier_;
  static inline std::string genome_;
};

TEST_F(Programme, ContigsLieInTheGenomeAndDoNotDependOnTheThreadCount) {
  // 21 runs the early tip clipper, 55 the last K's stages.
  ASSERT_EQ(lancer("un_fil", {"-k", "21,55"}, 1), 0);
  ASSERT_EQ(lancer("trois_fils", {"-k", "21,55"}, 3), 0);
  const fs::path un = dossier_ / "un_fil";
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(dossier_ / "trois_fils" / "contigs.fasta"));
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(un / "before_rr.fasta"));
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(un / "scaffolds.fasta"));
  std::size_t rapports = 0;
  for (const auto& e : fs::directory_iterator(un / "traces")) rapports += e.is_regular_file();
  EXPECT_EQ(rapports, 11u);
  EXPECT_NE(lire(un / "traces" / "simplification_stats.txt").find("== K=55 =="), std::string::npos);

  // Every 31-mer of every contig of 1 kb or more is a 31-mer of the genome (either strand), and
  // the long contigs hold most of the genome.
  std::unordered_set<std::string> kmers;
  for (const std::string& s : {genome_, gb::reverse_complement(genome_)})
    for (std::size_t i = 0; i + 31 <= s.size(); ++i) kmers.insert(s.substr(i, 31));
  std::size_t longs = 0;
  for (const std::string& c : sequences(un / "contigs.fasta")) {
    if (c.size() < 1000) continue;
    longs += c.size();
    std::size_t absents = 0;
    for (std::size_t i = 0; i + 31 <= c.size(); ++i) absents += !kmers.contains(c.substr(i, 31));
    EXPECT_EQ(absents, 0u) << "contig of " << c.size();
  }
  EXPECT_GT(longs, genome_.size() * 9 / 10);
}

TEST_F(Programme, RefusalsAndFailuresEndWithTheirStatus) {
  EXPECT_EQ(gb::executer({}), 2);
  EXPECT_EQ(gb::executer({"-k", "21", "x"}), 2);
  EXPECT_EQ(gb::executer({"--help"}), 0);
  // No read at all: status 1 and no contigs file.
  EXPECT_EQ(gb::executer({(dossier_ / "rien").string(), (dossier_ / "absent.fq").string()}), 1);
  EXPECT_FALSE(fs::exists(dossier_ / "rien" / "contigs.fasta"));
  EXPECT_TRUE(fs::is_directory(dossier_ / "rien"));
  // Three read files: no such library. The cause is printed as plain text, not in a debugging form.
  const auto r1 = (dossier_ / "r1.fq").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(gb::executer({(dossier_ / "trois").string(), r1, r1, r1}), 1);
  const std::string erreurs = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(erreurs.find("Error: "), std::string::npos) << erreurs;
  EXPECT_EQ(erreurs.find("Custom {"), std::string::npos) << erreurs;
  EXPECT_EQ(erreurs.find("kind: "), std::string::npos) << erreurs;
  // K values all at or above the read length: no K step, the graph pack stays empty (status 1)
  // after empty contigs were written.
  EXPECT_EQ(lancer("sans_k", {"-k", "101"}), 1);
  EXPECT_EQ(lire(dossier_ / "sans_k" / "contigs.fasta"), "");
  EXPECT_EQ(lire(dossier_ / "sans_k" / "before_rr.fasta"), "");
}

// A damaged read file or a mate file that lost reads ends the run with status 1 and no contigs:
// an assembly of what was readable would pass for an assembly of the whole library.
TEST_F(Programme, DamagedOrUnequalReadFilesEndTheRun) {
  const std::string gz = lire(dossier_ / "r2.fq.gz");
  std::ofstream(dossier_ / "coupe.fq.gz", std::ios::binary) << gz.substr(0, gz.size() * 2 / 3);
  const std::string r1 = lire(dossier_ / "r1.fq");
  std::size_t moitie = r1.size() / 2;
  moitie = r1.find("\n@", moitie) + 1;
  std::ofstream(dossier_ / "moitie.fq", std::ios::binary) << r1.substr(0, moitie);
  const auto r1f = (dossier_ / "r1.fq").string();
  for (const auto& [nom, second] :
       {std::pair<std::string, std::string>{"coupe", "coupe.fq.gz"}, {"moitie", "moitie.fq"}}) {
    SCOPED_TRACE(nom);
    EXPECT_EQ(gb::executer({(dossier_ / nom).string(), r1f, (dossier_ / second).string(), "-k", "21"}), 1);
    EXPECT_FALSE(fs::exists(dossier_ / nom / "contigs.fasta"));
  }
}

// A read file is gzip when its name ends in exactly ".gz" and plain text otherwise, whatever its
// bytes: a gzip file named .GZ and a plain file named .gz are not read, a plain file named .GZ is.
TEST_F(Programme, TheNameSaysWhetherAReadFileIsGzip) {
  const auto r1f = (dossier_ / "r1.fq").string();
  fs::copy_file(dossier_ / "r2.fq.gz", dossier_ / "r2.fq.GZ", fs::copy_options::overwrite_existing);
  const std::string texte =
      orvan::base::read_all(*orvan::base::gzip_decoding(orvan::base::open_raw(dossier_ / "r2.fq.gz"), "r2"));
  std::ofstream(dossier_ / "r2_clair.gz", std::ios::binary) << texte;
  std::ofstream(dossier_ / "r2_clair.fq.GZ", std::ios::binary) << texte;
  for (const char* nom : {"r2.fq.GZ", "r2_clair.gz"}) {
    SCOPED_TRACE(nom);
    const fs::path sortie = dossier_ / (std::string("nom_") + nom);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gb::executer({sortie.string(), r1f, (dossier_ / nom).string(), "-k", "21"}), 1);
    const std::string erreurs = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(erreurs.find("  ERROR: "), std::string::npos) << erreurs;
    EXPECT_FALSE(fs::exists(sortie / "contigs.fasta"));
  }
  const fs::path sortie = dossier_ / "nom_clair_GZ";
  ASSERT_EQ(gb::executer({sortie.string(), r1f, (dossier_ / "r2_clair.fq.GZ").string(), "-k", "21"}), 0);
  EXPECT_FALSE(sequences(sortie / "contigs.fasta").empty());
}

TEST_F(Programme, PathModeMergesMaximalPathsInsteadOfListingEdges) {
  setenv("GASM_CONTIG_MODE", "chemins", 1);
  const int code = lancer("chemins", {"-k", "33"});
  unsetenv("GASM_CONTIG_MODE");
  ASSERT_EQ(code, 0);
  const auto contigs = sequences(dossier_ / "chemins" / "contigs.fasta");
  ASSERT_FALSE(contigs.empty());
  std::size_t total = 0;
  for (const auto& c : contigs) {
    // Each contig is written in the orientation that sorts after its reverse complement.
    EXPECT_GE(c, gb::reverse_complement(c));
    total += c.size();
  }
  EXPECT_GT(total, genome_.size() * 9 / 10);
}

// What someone planted at a name the run makes in its output folder: a link to a file outside
// the run, a link to a folder outside it, or a folder. A link is removed, never followed (the
// outside file keeps its bytes, the outside folder stays empty), and the run gives the clean run's
// contigs; a folder where a file of the run must go ends the run with status 1 naming it (a
// folder where a deposit the run can do without would go leaves it to do without), and no run
// ends by a signal.
TEST_F(Programme, PlantedNamesInTheOutputFolderAreRemovedOrRefusedNeverFollowed) {
  ASSERT_EQ(lancer_programme(dossier_ / "propre").code, 0);
  const std::string propres = lire(dossier_ / "propre" / "contigs.fasta");
  ASSERT_FALSE(propres.empty());
  const fs::path dehors = dossier_ / "dehors", victime = dehors / "notes.txt", victimes = dehors / "dossier";
  fs::create_directories(victimes);
  std::ofstream(victime) << "a file of this user's that no run writes\n";
  const std::string empreinte = orvan::base::sha256_file(victime);
  enum Facon { lien_fichier, lien_dossier, dossier };
  struct Cas {
    const char* nom;
    bool dossier_refuse;  // a folder at the name ends the run
  };
  const Cas cas[] = {
      {"k1mers_K21.depot", false},
      {"k1mers_K21.comptes", false},
      {"k1mers_K21.extension", true},
      {"binary_reads", false},
      {"binary_reads/raw", false},
      {"binary_reads/raw/single_0.seq", true},
      {"binary_reads/raw/single_1.off", true},
      {"binary_reads/raw/paired.seq", true},
  };
  int n = 0;
  for (const Cas& c : cas) {
    for (const Facon facon : {lien_fichier, lien_dossier, dossier}) {
      const char* facons[] = {"a link to a file outside", "a link to a folder outside", "a folder"};
      SCOPED_TRACE(std::string(facons[facon]) + " at " + c.nom);
      const fs::path sortie = dossier_ / ("plante_" + std::to_string(n++)), nom = sortie / c.nom;
      fs::create_directories(nom.parent_path());
      if (facon == lien_fichier) fs::create_symlink(victime, nom);
      if (facon == lien_dossier) fs::create_directory_symlink(victimes, nom);
      if (facon == dossier) fs::create_directory(nom);
      const Fin fin = lancer_programme(sortie);
      EXPECT_FALSE(fin.signal) << fin.erreurs;
      EXPECT_EQ(orvan::base::sha256_file(victime), empreinte);
      EXPECT_TRUE(fs::is_empty(victimes));
      if (facon == dossier && c.dossier_refuse) {
        EXPECT_EQ(fin.code, 1) << fin.erreurs;
        EXPECT_NE(fin.erreurs.find("création de " + nom.string() + " : Is a directory"), std::string::npos)
            << fin.erreurs;
        EXPECT_FALSE(fs::exists(sortie / "contigs.fasta"));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(nom)));
      } else {
        EXPECT_EQ(fin.code, 0) << fin.erreurs;
        EXPECT_EQ(lire(sortie / "contigs.fasta"), propres);
        // The link itself is gone, not replaced by what it pointed to.
        EXPECT_FALSE(fs::is_symlink(nom));
      }
    }
  }

  // A read file at one of those names is an input: refused before anything is written, and kept.
  const fs::path entree = dossier_ / "entree" / "k1mers_K21.depot";
  fs::create_directories(entree.parent_path());
  fs::copy_file(dossier_ / "r1.fq", entree);
  const std::string lu = lire(entree);
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      gb::executer({entree.parent_path().string(), entree.string(), (dossier_ / "r2.fq.gz").string(), "-k", "21"}), 1);
  const std::string erreurs = testing::internal::GetCapturedStderr();
  EXPECT_NE(erreurs.find(entree.string()), std::string::npos) << erreurs;
  EXPECT_EQ(lire(entree), lu);
}

// A run that failed (killed while it works, or whose files a killed run left behind) leaves the
// next run into the same folder to make the clean run's contigs, as a rerun after success does,
// and no file of its own behind once it has succeeded.
TEST_F(Programme, RerunAfterAFailedRunGivesTheCleanRunsContigs) {
  ASSERT_EQ(lancer_programme(dossier_ / "reference").code, 0);
  const std::string propres = lire(dossier_ / "reference" / "contigs.fasta");
  ASSERT_FALSE(propres.empty());
  const auto restes = [](const fs::path& sortie) {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(sortie)) {
      const std::string nom = e.path().filename().string();
      if (nom.rfind("k1mers_", 0) == 0 || e.path().extension() == ".seq" || e.path().extension() == ".off")
        r.push_back(e.path().string());
    }
    return r;
  };

  // Killed once the reads are on disk and this K's files are being made.
  const fs::path tue = dossier_ / "tue";
  const Fin premier = lancer_programme(tue, "Building extension index");
  ASSERT_TRUE(premier.signal) << premier.erreurs;
  ASSERT_TRUE(fs::exists(tue / "binary_reads" / "raw" / "paired.seq"));
  const Fin apres_tue = lancer_programme(tue);
  EXPECT_EQ(apres_tue.code, 0) << apres_tue.erreurs;
  EXPECT_EQ(lire(tue / "contigs.fasta"), propres);
  EXPECT_EQ(restes(tue), std::vector<std::string>{});

  // Every name of the run's own files holding what a failed run may leave there.
  const fs::path reste = dossier_ / "reste";
  fs::create_directories(reste / "binary_reads" / "raw");
  for (const char* nom :
       {"binary_reads/raw/single_0.seq", "binary_reads/raw/single_0.off", "binary_reads/raw/single_1.seq",
        "binary_reads/raw/single_1.off", "binary_reads/raw/paired.seq", "binary_reads/raw/paired.off",
        "k1mers_K21.depot", "k1mers_K21.comptes", "k1mers_K21.extension", "k1mers_K21.plages"})
    std::ofstream(reste / nom) << "written by a run that did not finish";
  const Fin apres_reste = lancer_programme(reste);
  EXPECT_EQ(apres_reste.code, 0) << apres_reste.erreurs;
  EXPECT_EQ(lire(reste / "contigs.fasta"), propres);
}

// The memory probe's line for the read set says where the reads are kept: on disk (the default),
// or packed in memory when the reads are kept whole (GASM_LONGEST_VALID=0).
TEST_F(Programme, ReadSetCheckpointNamesWhereTheReadsAreKept) {
  setenv("GASM_RSS", "1", 1);
  const Fin disque = lancer_programme(dossier_ / "sonde_disque");
  setenv("GASM_LONGEST_VALID", "0", 1);
  const Fin memoire = lancer_programme(dossier_ / "sonde_memoire");
  unsetenv("GASM_LONGEST_VALID");
  unsetenv("GASM_RSS");
  ASSERT_EQ(disque.code, 0) << disque.erreurs;
  ASSERT_EQ(memoire.code, 0) << memoire.erreurs;
  // 4000 pairs of 100 bases; on disk 48 bytes of metadata for each of the two files' records.
  EXPECT_NE(disque.erreurs.find(" \u2014 lectures sur disque : 8000 sequences, 800000 nt ; métadonnées résidentes : "),
            std::string::npos)
      << disque.erreurs;
  EXPECT_NE(disque.erreurs.find(" octets, lecteurs à tampon borné\n"), std::string::npos);
  EXPECT_EQ(disque.erreurs.find("lectures en memoire"), std::string::npos);
  EXPECT_NE(
      memoire.erreurs.find(" \u2014 lectures en memoire : 8000 sequences, 800000 nt ; empaquete 2 bits : 0.00 Go\n"),
      std::string::npos)
      << memoire.erreurs;
  EXPECT_EQ(memoire.erreurs.find("lectures sur disque"), std::string::npos);
}

// The edges' coherence check against the extension index runs when GASM_E041 is set to anything
// but exactly "0" or "false"; it finds every K-mer of the new graph's edges in the index.
TEST_F(Programme, CoherenceCheckSwitch) {
  struct Cas {
    const char* valeur;
    bool verifie;
  };
  for (const Cas& c : {Cas{nullptr, false}, Cas{"0", false}, Cas{"false", false}, Cas{"FALSE", true}, Cas{"", true}}) {
    SCOPED_TRACE(c.valeur ? std::string("'") + c.valeur + "'" : "unset");
    const orvan::base::ScopedEnv e041("GASM_E041", c.valeur);
    const Fin fin = lancer_programme(dossier_ / "coherence");
    ASSERT_EQ(fin.code, 0) << fin.erreurs.substr(0, 4000);
    std::smatch m;
    const bool vue = std::regex_search(
        fin.erreurs, m,
        std::regex("\n  \\[E041\\] coherence des aretes : (\\d+) aretes portent un k-mer ABSENT de l'index \\((\\d+) "
                   "k-mers sur (\\d+) testes\\) — zero attendu SAUF apres le Gap Closer\n  \\[E041\\] coherence check "
                   "done \\(in [^)]+\\)\nRunning graph simplification\\.\\.\\.\n"));
    EXPECT_EQ(vue, c.verifie);
    EXPECT_EQ(fin.erreurs.find("[E041]") != std::string::npos, c.verifie);
    if (vue) {
      EXPECT_EQ(m[1].str() + " " + m[2].str(), "0 0");
      EXPECT_NE(m[3].str(), "0");
    }
  }
}

// GASM_DUMP_GRAPH lists the edges before the simplification and after the main cycles whatever
// its value, "0" and empty included: a header with the count, then one line per edge with the
// first and last 20 (before) or 40 (after) bases of its sequence.
TEST_F(Programme, GraphDumpsOnPresence) {
  const std::regex avant(R"(^  \[graph-pre\] e=EdgeId\(\d+\) \d+->\d+ len=(\d+) cov=\d+ ([ACGT]+)\.\.([ACGT]+)$)");
  const std::regex apres(
      R"(^  \[graph\] e=EdgeId\(\d+\) len=(\d+) cov=\d+ ([ACGT]+)\.\.([ACGT]+) \| s=VertexId\(\d+\) \(in:\[.*\] )"
      R"(out:\[.*\]\) → t=VertexId\(\d+\) \(in:\[.*\] out:\[.*\]\)$)");
  for (const char* valeur : {static_cast<const char*>(nullptr), "0", ""}) {
    SCOPED_TRACE(valeur ? std::string("'") + valeur + "'" : "unset");
    const orvan::base::ScopedEnv dump("GASM_DUMP_GRAPH", valeur);
    const Fin fin = lancer_programme(dossier_ / "dump");
    ASSERT_EQ(fin.code, 0) << fin.erreurs.substr(0, 4000);
    std::istringstream in(fin.erreurs);
    std::size_t annoncees = 0, vues_avant = 0, vues_apres = 0, entetes = 0;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (l.rfind("  [graph-pre] ", 0) == 0 && l.find(" arêtes :") != std::string::npos) {
        ++entetes;
        annoncees = std::stoul(l.substr(14));
      } else if (l == "  [graph] edges (id len cov head..tail | startV in:[..] out:[..] → endV):") {
        ++entetes;
      } else if (std::regex_match(l, m, avant)) {
        ++vues_avant;
        const std::size_t n = std::min<std::size_t>(20, std::stoul(m[1].str()));
        EXPECT_EQ(m[2].length(), n) << l;
        EXPECT_EQ(m[3].length(), n) << l;
      } else if (std::regex_match(l, m, apres)) {
        ++vues_apres;
        const std::size_t n = std::min<std::size_t>(40, std::stoul(m[1].str()) + 21);
        EXPECT_EQ(m[2].length(), n) << l;
        EXPECT_EQ(m[3].length(), n) << l;
      } else {
        EXPECT_TRUE(l.find("[graph-pre]") == std::string::npos && l.find("[graph] ") == std::string::npos) << l;
      }
    }
    EXPECT_EQ(entetes, valeur ? 2u : 0u);
    EXPECT_EQ(vues_avant, annoncees);
    EXPECT_EQ(vues_avant > 0, valeur != nullptr);
    EXPECT_EQ(vues_apres > 0, valeur != nullptr);
  }
}

// A printed duration ("1.5s", "12.345678ms", "27.02µs", "30ns") in whole nanoseconds.
std::uint64_t nanosecondes(const std::string& d) {
  static const std::regex forme(R"(^(\d+)(?:\.(\d+))?(s|ms|µs|ns)$)");
  std::smatch m;
  if (!std::regex_match(d, m, forme)) {
    ADD_FAILURE() << "not a duration: " << d;
    return 0;
  }
  const std::size_t chiffres = m[3] == "s" ? 9 : m[3] == "ms" ? 6 : m[3] == "µs" ? 3 : 0;
  std::string fraction = m[2].str();
  if (fraction.size() > chiffres) {
    ADD_FAILURE() << "too many decimals: " << d;
    return 0;
  }
  fraction.resize(chiffres, '0');
  return std::stoull(m[1].str() + fraction);
}

// The progress lines of the graph stages of one K step, in their order and forms: the sizes agree
// from line to line, the construction's time covers the extraction of the paths, the sort and the
// assembly, and the main cycles count up to the iteration count plus 10.
TEST_F(Programme, GraphStageLinesOfAKStep) {
  const Fin fin = lancer_programme(dossier_ / "etapes");
  ASSERT_EQ(fin.code, 0) << fin.erreurs.substr(0, 4000);
  std::vector<std::string> lignes;
  {
    std::istringstream in(fin.erreurs);
    for (std::string l; std::getline(in, l);) lignes.push_back(l);
  }
  std::size_t at = 0;
  // The next line from `at` on matching `motif`, whose groups it returns.
  const auto suivante = [&](const std::string& motif) {
    const std::regex r(motif);
    for (; at < lignes.size(); ++at) {
      std::smatch m;
      if (std::regex_match(lignes[at], m, r)) {
        ++at;
        std::vector<std::string> g;
        for (std::size_t i = 1; i < m.size(); ++i) g.push_back(m[i].str());
        return g;
      }
    }
    ADD_FAILURE() << "no line " << motif;
    return std::vector<std::string>(8);
  };
  const std::string D = R"(([0-9.]+(?:s|ms|µs|ns)))";
  const auto extraits = suivante(R"(^  (\d+) unbranching paths extracted \(in )" + D + R"(\)$)");
  const auto tries = suivante(R"(^  (\d+) paths sorted \(in )" + D + R"(\)$)");
  EXPECT_EQ(tries[0], extraits[0]);
  const auto assemble = suivante(R"(^  graph assembled from paths \(in )" + D + R"(\)$)");
  const auto taille = suivante(R"(^  (\d+) vertices, (\d+) edges \(built in )" + D + R"(\)$)");
  EXPECT_GE(nanosecondes(taille[2]), nanosecondes(extraits[1]) + nanosecondes(tries[1]) + nanosecondes(assemble[0]));
  const std::string aretes = taille[1];
  EXPECT_NE(aretes, "0");
  suivante("^Filling coverage\\.\\.\\.$");
  suivante(R"(^  \d+ \(k\+1\)-mers in index \(pass min_cov=\d+\)$)");
  suivante(R"(^  PHM coverage: \d+ \(k\+1\)-mers, total k-mer coverage = \d+$)");
  // Every edge of a new graph holds a (K+1)-mer.
  EXPECT_EQ(suivante(R"(^  Coverage filled for (\d+) edges \(in )" + D + R"(\)$)")[0], aretes);
  suivante("^Running graph simplification\\.\\.\\.$");
  EXPECT_EQ(suivante(R"(^  Edges before simplification: (\d+)$)")[0], aretes);
  suivante(
      R"(^  \[genomic info — DIAGNOSTIC, NON BRANCHE\] estimateur par aretes = \d+\.\d{4} \(avg edge cov \d+\.\d{4}\)$)");
  const std::string nettoyees = suivante(R"(^  Edges after initial cleaning: (\d+)$)")[0];
  // Cycles 1, 2, ... of 20; the first sees the graph the initial cleaning left.
  std::size_t cycles = 0;
  const std::regex cycle(R"(^  \[cycle (\d+)/20\] edges=(\d+)$)");
  for (std::size_t i = at; i < lignes.size() && lignes[i].rfind("  Edges after main simplification: ", 0) != 0; ++i) {
    std::smatch m;
    if (!std::regex_match(lignes[i], m, cycle)) continue;
    ++cycles;
    EXPECT_EQ(m[1].str(), std::to_string(cycles));
    if (cycles == 1) {
      EXPECT_EQ(m[2].str(), nettoyees);
    }
  }
  ASSERT_GE(cycles, 11u);
  if (cycles < 20) suivante("^    converge \\(" + std::to_string(cycles) + " tours, aucun declenchement\\)$");
  suivante(R"(^  Edges after main simplification: \d+ \(in )" + D +
           R"( ; fenetre complete depuis « Edges before simplification » : )" + D +
           R"(, ecart = Gap Closer precoce, plus le profil EC si GASM_VERBOSE est arme\)$)");
  const auto post = suivante(
      R"(^  \[post-simplification\] (\d+) tour\(s\), self-conj \d+, isolees \d+, cov-cutoff \d+ \(in )" + D + R"(\)$)");
  EXPECT_GE(std::stoul(post[0]), 2u);
  EXPECT_LE(std::stoul(post[0]), 10u);
  const std::string moyenne = suivante(R"(^  Average coverage = (.*)$)")[0];
  EXPECT_TRUE(std::regex_match(moyenne, std::regex(R"(^\d+(\.\d*[1-9])?$)"))) << moyenne;
}

// The allocator trim checkpoints of a K step, with their own switch alone: after the graph is
// built, once the extension index is released, and once the construction's indexes are.
TEST_F(Programme, TrimCheckpointsOfAKStepInTheirOrder) {
  const orvan::base::ScopedEnv trim("GASM_MALLOC_TRIM", "1");
  const Fin fin = lancer_programme(dossier_ / "jalons_trim");
  ASSERT_EQ(fin.code, 0) << fin.erreurs;
  const std::string& e = fin.erreurs;
  std::size_t avant = 0;
  for (const char* label : {"K=21 : graphe construit\n", "K=21 : index d'extension libere\n",
                            "K=21 : index de construction liberes\n"}) {
    SCOPED_TRACE(label);
    const std::size_t l = e.find(std::string(" \u2014 ") + label, avant);
    ASSERT_NE(l, std::string::npos) << e;
    EXPECT_EQ(e.compare(e.rfind('\n', l) + 1, 9, "  [TRIM] "), 0);
    avant = l;
  }
}

// GASM_VERBOSE builds the first pass's table in memory, so the line of the table written to disk
// during that pass is there exactly when the switch is off: unset, "0", "false", or a value that
// is not valid text. Diagnostics only: the contigs stay the same.
TEST_F(Programme, VerboseSwitchIsOffForZeroFalseAndInvalidText) {
  const std::string ecrite = "[R-mem 28] (k+1)-mers et comptes ecrits sur disque au fil de la passe 1";
  struct Cas {
    const char* valeur;  // nullptr: unset
    bool verbeux;
  };
  std::string contigs;
  int n = 0;
  for (const Cas c : {Cas{nullptr, false}, Cas{"0", false}, Cas{"false", false}, Cas{"\xff", false}, Cas{"", true},
                      Cas{"1", true}, Cas{"yes", true}}) {
    SCOPED_TRACE(c.valeur == nullptr ? "unset" : c.valeur);
    if (c.valeur == nullptr) {
      ::unsetenv("GASM_VERBOSE");
    } else {
      ::setenv("GASM_VERBOSE", c.valeur, 1);
    }
    const fs::path sortie = dossier_ / ("verbeux_" + std::to_string(n++));
    const Fin fin = lancer_programme(sortie);
    ::unsetenv("GASM_VERBOSE");
    ASSERT_EQ(fin.code, 0) << fin.erreurs;
    EXPECT_EQ(fin.erreurs.find(ecrite) == std::string::npos, c.verbeux);
    const std::string ces_contigs = lire(sortie / "contigs.fasta");
    if (contigs.empty()) contigs = ces_contigs;
    EXPECT_EQ(ces_contigs, contigs);
    fs::remove_all(sortie);
  }
}

// The entry budget's switch is a number with an optional "+" and any leading zeros: written with
// twenty-odd digits it still caps the budget (here the ranges of the index's second pass say it).
// The coverage map's line gives its fallback keys.
TEST_F(Programme, BudgetSwitchReadsLeadingZerosAndTheCoverageMapGivesItsFallbackKeys) {
  const orvan::base::ScopedEnv budget("GASM_BUDGET_KMERS", "+0000000000000000000001000");
  const Fin fin = lancer_programme(dossier_ / "budget_zeros");
  ASSERT_EQ(fin.code, 0) << fin.erreurs;
  EXPECT_NE(fin.erreurs.find(" plages de partitions (budget 1000 entrees)\n"), std::string::npos) << fin.erreurs;
  const auto carte = fin.erreurs.find("  [R-mem 26] carte de couverture de ");
  ASSERT_NE(carte, std::string::npos) << fin.erreurs;
  const std::string ligne = fin.erreurs.substr(carte, fin.erreurs.find('\n', carte) - carte);
  EXPECT_NE(ligne.find(" octets par cle, "), std::string::npos) << ligne;
  EXPECT_NE(ligne.find(" cle(s) de secours (en "), std::string::npos) << ligne;
}

// Both gap closer passes run at every K of 55 and more and at the run's last K, whatever it is, and
// at no other: the statistics list them per K, the early one first. GASM_INIT_ORDER set to exactly
// "historique" runs the initial removals in the other order (isolated edges, EC, tips); any other
// value keeps the standard one.
TEST_F(Programme, GapCloserFromK55AndAtTheLastKAndTheInitialCleaningOrder) {
  const std::string programme = ORVAN_BINARY_DIR "/bin/graphasm-bin";
  const auto executer = [&](const std::string& sortie, const std::string& ks, const std::string& env) {
    const std::string commande = "env " + env + " '" + programme + "' '" + (dossier_ / sortie).string() + "' '" +
                                 (dossier_ / "r1.fq").string() + "' '" + (dossier_ / "r2.fq.gz").string() + "' -k " +
                                 ks + " -t 2 >/dev/null 2>'" + (dossier_ / (sortie + ".err")).string() + "'";
    return std::system(commande.c_str());
  };
  struct CasK {
    std::string ks;
    std::string passes;  // per K of the statistics, the labels of its passes
  };
  const CasK cas_k[] = {
      {"21,33", "K=21: | K=33: early_gapcloser late_gapcloser |"},
      {"33,55,77", "K=33: | K=55: early_gapcloser late_gapcloser | K=77: early_gapcloser late_gapcloser |"},
  };
  for (const CasK& c : cas_k) {
    SCOPED_TRACE(c.ks);
    const std::string sortie = "gap_closer_" + c.ks;
    ASSERT_EQ(executer(sortie, c.ks, "-u GASM_INIT_ORDER"), 0) << lire(dossier_ / (sortie + ".err")).substr(0, 4000);
    std::istringstream stats(lire(dossier_ / sortie / "traces" / "gap_closer_stats.txt"));
    std::string passes;
    for (std::string ligne; std::getline(stats, ligne);) {
      if (ligne.rfind("== ", 0) == 0) {
        passes += (passes.empty() ? "" : " | ") + ligne.substr(3, ligne.size() - 6) + ":";
        continue;
      }
      passes += " " + ligne.substr(0, ligne.find(':'));
      EXPECT_NE(ligne.find(": Closing short gaps complete: filled "), std::string::npos) << ligne;
    }
    EXPECT_EQ(passes + " |", c.passes);
    // The k-mer mapper is kept at the same K steps only: its count line closes their simplification.
    const std::string e = lire(dossier_ / (sortie + ".err"));
    std::string mappeurs;
    for (std::size_t k = e.find("\n=== K="); k != std::string::npos; k = e.find("\n=== K=", k + 1)) {
      const std::size_t fin = e.find("\n=== K=", k + 1);
      const std::string pas = e.substr(k, fin == std::string::npos ? std::string::npos : fin - k);
      mappeurs += "K=" + pas.substr(7, pas.find(' ', 7) - 7) + ":" +
                  (pas.find(" (k+1)-mers (fin de Simplification Cleanup)\n") != std::string::npos ? "1 " : "0 ");
    }
    EXPECT_EQ(mappeurs, c.ks == "21,33" ? "K=21:0 K=33:1 " : "K=33:0 K=55:1 K=77:1 ");
  }

  struct CasOrdre {
    std::string env;
    std::vector<std::string> ordre;
  };
  const std::vector<std::string> standard = {"tip clipping", "EC removal", "isolated edge removal"};
  const CasOrdre cas_ordre[] = {
      {"-u GASM_INIT_ORDER", standard},
      {"GASM_INIT_ORDER=historique", {"isolated edge removal", "EC removal", "tip clipping"}},
      {"GASM_INIT_ORDER=Historique", standard},
      {"GASM_INIT_ORDER='historique '", standard},
  };
  int n = 0;
  for (const CasOrdre& c : cas_ordre) {
    SCOPED_TRACE(c.env);
    const std::string sortie = "ordre_" + std::to_string(n++);
    ASSERT_EQ(executer(sortie, "21", c.env), 0);
    const std::string e = lire(dossier_ / (sortie + ".err"));
    std::vector<std::string> vues;
    for (std::size_t at = e.find("  [init_clean] "); at != std::string::npos; at = e.find("  [init_clean] ", at + 1)) {
      const std::string ligne = e.substr(at + 15, e.find('\n', at) - at - 15);
      for (const std::string& etape : standard)
        if (ligne.rfind(etape, 0) == 0) vues.push_back(etape);
    }
    EXPECT_EQ(vues, c.ordre);
  }
}

// In isolate mode the initial cleaning keeps only the self-conjugate removal and the compression:
// at an earlier K because the three removals are off, at the last K because most of the cleaning
// is off on the main iteration, which it says.
TEST_F(Programme, IsolateModeInitialCleaning) {
  const std::string programme = ORVAN_BINARY_DIR "/bin/graphasm-bin";
  const std::string commande = "'" + programme + "' '" + (dossier_ / "isolate").string() + "' '" +
                               (dossier_ / "r1.fq").string() + "' '" + (dossier_ / "r2.fq.gz").string() +
                               "' -k 21,33 -t 2 --isolate >/dev/null 2>'" + (dossier_ / "isolate.err").string() + "'";
  ASSERT_EQ(std::system(commande.c_str()), 0);
  const std::string e = lire(dossier_ / "isolate.err");
  std::string vues;
  for (std::size_t at = e.find("\n=== K="); at != std::string::npos;) {
    const std::size_t fin = e.find("\n=== K=", at + 1);
    const std::string pas = e.substr(at, fin == std::string::npos ? std::string::npos : fin - at);
    vues += pas.substr(1, pas.find('\n', 1) - 1) + "\n";
    for (std::size_t l = pas.find("\n  [init_clean] "); l != std::string::npos;
         l = pas.find("\n  [init_clean] ", l + 1))
      vues += pas.substr(l + 1, pas.find('\n', l + 1) - l);
    at = fin;
  }
  EXPECT_EQ(vues,
            "=== K=21 ===\n"
            "  [init_clean] self-conjugate removal\n"
            "  [init_clean] compression\n"
            "=== K=33 ===\n"
            "  [init_clean] self-conjugate removal\n"
            "  [init_clean] Most init cleaning disabled on main iteration\n"
            "  [init_clean] compression\n");
}

// Diagnostic lines of the stages as a user turns them on: the separate count goes through the disk
// buckets under the run's memory limit, the erroneous-connection profile carries its fixed
// reference figures, every bulge removed under GASM_WALK_DEBUG has its own line before the
// summary, and the correction's last line follows the one before it directly.
TEST_F(Programme, DiagnosticLinesOfTheStages) {
  const orvan::base::ScopedEnv separe("GASM_COMPTAGE_SEPARE", "1"), verbeux("GASM_VERBOSE", "1"),
      trace("GASM_WALK_DEBUG", "");
  const Fin fin = lancer_programme(dossier_ / "diagnostics");
  ASSERT_EQ(fin.code, 0) << fin.erreurs.substr(0, 4000);
  const std::string& e = fin.erreurs;
  EXPECT_NE(e.find("  [CPP-memory] occurrences triées et dédupliquées dans "), std::string::npos);
  EXPECT_NE(e.find(" | + HasAlternatives : "), std::string::npos);
  EXPECT_NE(e.find("[reference K=21 : 16537 | 5206 | 4714 | 4268 ; a ne pas comparer avec un autre jeu de donnees "
                   "ni un autre K]\n"),
            std::string::npos);
  EXPECT_NE(e.find("]   [reference K=21 : [(0, 1366), (1, 13465), (2, 12989), (3, 386), (4, 54)]]\n"),
            std::string::npos);
  if (e.find("  [profil EC] depart liberable ") != std::string::npos) {
    EXPECT_NE(e.find("/2   [reference K=21 : 90 % | 90 % | 1,81/2]\n"), std::string::npos);
  }
  // Each summary follows as many per-edge lines as it counts.
  std::size_t resumes = 0;
  const std::string resume = " arête(s) supprimée(s), bornes: max_len<=";
  for (std::size_t r = e.find(resume); r != std::string::npos; r = e.find(resume, r + 1)) {
    const std::size_t debut = e.rfind('\n', r) + 1;
    ASSERT_EQ(e.compare(debut, 12, "    [bulge] "), 0) << e.substr(debut, 200);
    const std::size_t n = std::stoul(e.substr(debut + 12, r - debut - 12));
    const std::string bornes = e.substr(r + resume.size(), e.find(' ', r + resume.size()) - r - resume.size());
    std::size_t lignes = 0;
    for (std::size_t p = debut; p >= 2;) {
      const std::size_t avant = e.rfind('\n', p - 2) + 1;
      if (e.substr(avant, p - avant) != "    [bulge] suppression len=" + bornes + "\n") break;
      ++lignes;
      p = avant;
    }
    EXPECT_EQ(lignes, n) << e.substr(debut, 200);
    ++resumes;
  }
  EXPECT_GT(resumes, 0u) << "no bulge was removed: the per-edge lines are not shown";
  const auto corrige = e.find("Corrected ");
  ASSERT_NE(corrige, std::string::npos);
  EXPECT_EQ(e.compare(corrige - 20, 21, "All edges processed\nC"), 0) << e.substr(corrige - 40, 80);
}

// The coverage model's fit traced on the error stream by three presence switches (on even at
// "0"): each EM iteration's START and TRACE lines, every evaluation of the objective, every
// iteration and reflection of the maximiser and its stop, in their number forms (17 digits after
// the point, exponent without '+' or zeros; a sign where it is forced). Unset, none is written.
TEST_F(Programme, CoverageFitTracesEveryIterationEvaluationAndStop) {
  const char* switches[] = {"GASM_KCM_TRACE", "GASM_KCM_EVAL", "GASM_NM_TRACE"};
  for (const char* s : switches) setenv(s, "0", 1);
  const Fin trace = lancer_programme(dossier_ / "traces_du_modele");
  for (const char* s : switches) unsetenv(s);
  ASSERT_EQ(trace.code, 0) << trace.erreurs;
  const std::string n = "\\d\\.\\d{17}e-?\\d+";  // unsigned figure
  const std::string s = "[+-]" + n;              // signed figure
  const std::string v = "(-?" + n + "|-inf)";    // a value, no forced sign
  const std::string x6 = "( " + s + "){6}";
  const std::regex start("START it=(\\d+) Total=\\d+ good=\\d+ errprob=" + n + " x=" + x6);
  const std::regex suivi("TRACE it=(\\d+) last=([01]) maxeval=(\\d+) f=(" + s + "|-inf) x=" + x6);
  const std::regex eval("EVAL f=(" + s + "|-inf) x=" + x6);
  const std::regex nm("NM low=[0-6] high=[0-6] fl=" + v + " fh=" + v + " pr=" + v);
  const std::regex refl("  REFL fr=" + v + " xcur=( -?" + n + "){6}");
  const std::regex fin("NM raison=(ftol|xtol|maxeval) evals=\\d+ fbest=" + s);
  std::istringstream lignes(trace.erreurs);
  std::string l;
  std::size_t starts = 0, suivis = 0, evals = 0, nms = 0, refls = 0, fins = 0;
  bool dernier = false;
  std::smatch m;
  while (std::getline(lignes, l)) {
    if (l.rfind("START ", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, m, start)) << l;
      EXPECT_EQ(m[1], std::to_string(++starts)) << l;  // iterations numbered from 1
    } else if (l.rfind("TRACE ", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, m, suivi)) << l;
      EXPECT_EQ(m[1], std::to_string(++suivis)) << l;  // each after its START
      EXPECT_EQ(suivis, starts);
      // The budget grows 30 a time; the settled last iteration has none.
      dernier = m[2] == "1";
      EXPECT_EQ(m[3], dernier ? "0" : std::to_string(30 * suivis)) << l;
    } else if (l.rfind("EVAL ", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, eval)) << l;
      ++evals;
    } else if (l.rfind("NM raison", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, fin)) << l;
      ++fins;
    } else if (l.rfind("NM ", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, nm)) << l;
      ++nms;
    } else if (l.rfind("  REFL ", 0) == 0) {
      ASSERT_TRUE(std::regex_match(l, refl)) << l;
      ++refls;
    }
  }
  EXPECT_GT(starts, 1u);
  EXPECT_EQ(suivis, starts);
  EXPECT_TRUE(dernier) << "the fit ends on a settled error fraction";
  EXPECT_EQ(fins, starts);  // one stop with a reason per maximisation
  EXPECT_GT(evals, 30 * starts / 2);
  EXPECT_GT(nms, 0u);
  EXPECT_GT(refls, 0u);

  const Fin calme = lancer_programme(dossier_ / "sans_traces");
  ASSERT_EQ(calme.code, 0) << calme.erreurs;
  for (const char* debut : {"\nSTART it=", "\nTRACE it=", "\nEVAL f=", "\nNM ", "\n  REFL "})
    EXPECT_EQ(calme.erreurs.find(debut), std::string::npos) << debut;
  // The traces change nothing of the assembly.
  EXPECT_EQ(lire(dossier_ / "traces_du_modele" / "contigs.fasta"), lire(dossier_ / "sans_traces" / "contigs.fasta"));
}

}  // namespace

namespace copies_de_repetition {

// A genome holding four copies of a 1 kb repeat, the last with one substitution of its own:
// U0 R U1 R U2 R U3 R' U4. In isolate mode the bulge that R' makes (one copy deep) against R
// (three) meets the coverage ratio that folds a bulge, and folded, the contig through the last
// copy would read the other copies' base there. The kept-coverage limit (half the detected mean:
// a branch that deep is genome sequence, not an error) leaves the branch.
TEST(RepeatCopies, IsolateModeKeepsTheOwnVariantOfARepeatCopy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "whole runs are not made under the address sanitizer";
#endif
  const fs::path dossier = fs::temp_directory_path() / ("graphasm_repetition_" + std::to_string(getpid()));
  fs::create_directories(dossier);
  std::mt19937_64 g(77);
  const auto aleatoire = [&](std::size_t n) {
    std::string s(n, 'A');
    for (auto& c : s) c = "ACGT"[g() % 4];
    return s;
  };
  const std::string r = aleatoire(1000);
  std::string variante = r;
  const std::size_t snp = 500;
  variante[snp] = r[snp] == 'A' ? 'C' : 'A';
  std::string genome = aleatoire(3000);
  const std::string* const copies[] = {&r, &r, &r, &variante};
  for (const std::string* copie : copies) genome += *copie + aleatoire(3000);
  // 100 bp pairs from 300 bp fragments at about 50x, without errors.
  std::ostringstream f1, f2;
  const std::size_t paires = genome.size() * 50 / 200;
  for (std::size_t i = 0; i < paires; ++i) {
    const std::size_t p = g() % (genome.size() - 300);
    std::string fragment = genome.substr(p, 300);
    if (g() % 2) fragment = gb::reverse_complement(fragment);
    f1 << "@p" << i << "/1\n" << fragment.substr(0, 100) << "\n+\n" << std::string(100, 'I') << "\n";
    f2 << "@p" << i << "/2\n"
       << gb::reverse_complement(fragment.substr(200)) << "\n+\n"
       << std::string(100, 'I') << "\n";
  }
  std::ofstream(dossier / "r1.fq") << f1.str();
  std::ofstream(dossier / "r2.fq") << f2.str();
  ASSERT_EQ(gb::executer({(dossier / "sortie").string(), (dossier / "r1.fq").string(), (dossier / "r2.fq").string(),
                          "-k", "21,33", "--isolate"}),
            0);

  std::ifstream f(dossier / "sortie" / "contigs.fasta");
  std::string contigs;  // the contigs' sequences, '|' between them
  for (std::string l; std::getline(f, l);) contigs += !l.empty() && l[0] == '>' ? std::string("|") : l;
  fs::remove_all(dossier);
  // The 41 bases around the substitution, on either strand.
  const auto present = [&](const std::string& copie) {
    const std::string fenetre = copie.substr(snp - 20, 41);
    return contigs.find(fenetre) != std::string::npos ||
           contigs.find(gb::reverse_complement(fenetre)) != std::string::npos;
  };
  EXPECT_TRUE(present(r));
  EXPECT_TRUE(present(variante)) << "the last copy's contig reads the other copies' base";
}

}  // namespace copies_de_repetition
