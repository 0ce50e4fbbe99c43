// Whole runs of graphasm-driver against a stand-in graphasm-bin (a shell script that records its
// arguments and environment, prints the K report and writes result files, or fails on demand).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "orvan/base/thread_pool.hpp"
#include "orvan/graphasm/driver/pipeline.hpp"
#include "orvan/graphasm/driver/plateforme.hpp"
#include "support.hpp"

extern char** environ;

namespace fs = std::filesystem;
using orvan::graphasm::driver::test::Dossier;
using orvan::graphasm::driver::test::ecrire;
using orvan::graphasm::driver::test::lire;

namespace orvan::graphasm::driver::test {

constexpr const char* STANDIN = R"(#!/bin/sh
out="$1"; shift
printf '%s\n' "$out" "$@" > "$STANDIN_DIR/args"
env > "$STANDIN_DIR/env"
grep SigIgn /proc/$$/status > "$STANDIN_DIR/sigign"
ks=""
while [ $# -gt 0 ]; do
  if [ "$1" = "-k" ]; then ks="$2"; fi
  shift
done
mode="${STANDIN_MODE:-ok}"
case "$mode" in
  noline) ;;
  otherk) echo "Selected K values: [21]" >&2 ;;
  *) echo "Selected K values: [$(echo "$ks" | sed 's/,/, /g')]" >&2 ;;
esac
echo "progress line   "
echo "  [R-perf 1] histogramme compte par la passe 1"
echo "  [R-mem 28] (k+1)-mers ecrits sur disque"
echo "[R-x] not a tag"
echo ""
echo "  0:00:00 1M / 1M   WARN  Stage   low coverage"
last=${ks##*,}
mkdir -p "$out/K$last"
if [ "$mode" != "nocontigs" ]; then
  printf '>NODE_1 length_8\nACGTACGT\n' > "$out/K$last/final_contigs.fasta"
  printf '>NODE_1 length_12\nACGTNNNNACGT\n' > "$out/K$last/scaffolds.fasta"
  printf 'NODE_1\n1+\n' > "$out/K$last/final_contigs.paths"
fi
echo "before" > "$out/before_rr.fasta"
if [ "$mode" = "fail" ]; then echo "Error: something broke" >&2; exit 3; fi
if [ "$mode" = "segv" ]; then kill -SEGV $$; fi
if [ "$mode" = "killdriver" ]; then kill -KILL $PPID; exit 0; fi
exit 0
)";

struct Resultat {
  int code = -1;
  std::string sortie, erreur;
};

class Programme : public ::testing::Test {
 protected:
  void SetUp() override {
    coeur_ = d_ / "graphasm-bin";
    ecrire(coeur_, STANDIN);
    ::chmod(coeur_.c_str(), 0755);
    const std::string lecture(100, 'A'), qualite(100, 'I');
    ecrire(d_ / "R1.fastq", "@r1/1\n" + lecture + "\n+\n" + qualite + "\n");
    ecrire(d_ / "R2.fastq", "@r1/2\n" + lecture + "\n+\n" + qualite + "\n");
    ecrire(d_ / "court.fq", "@r\n" + lecture.substr(0, 20) + "\n+\n" + qualite.substr(0, 20) + "\n");
    ecrire(d_ / "reads.fasta", ">r\nACGT\n");
  }

  // Runs the driver in the scratch folder with the stand-in as its graphasm-bin.
  // With `console_fermee`, standard output is a pipe nobody reads any more. A run given
  // `limite_s` seconds is killed after them (code -2, and a line saying so on its standard error).
  Resultat lancer(std::vector<std::string> args, std::vector<std::string> env_en_plus = {}, bool console_fermee = false,
                  int limite_s = 0) {
    const std::string programme = ORVAN_BINARY_DIR + std::string("/bin/graphasm-driver");
    args.insert(args.begin(), programme);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).rfind("GRAPHASM_BIN=", 0) != 0) env.emplace_back(*e);
    env.push_back("GRAPHASM_BIN=" + coeur_);
    env.push_back("STANDIN_DIR=" + d_.chemin().string());
    env.push_back("GASM_VERBOSE=1");
    env.push_back("GRAPHASM_NUM_OTHER=1");
    for (auto& e : env_en_plus) {
      const std::string nom = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(nom, 0) == 0; });
      env.push_back(e);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = d_ / "stdout", err = d_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int tube[2] = {-1, -1};
    if (console_fermee && ::pipe(tube) == 0) {
      ::close(tube[0]);
      posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The driver runs in the scratch folder, so relative paths resolve there.
    const fs::path ici = fs::current_path();
    fs::current_path(d_.chemin());
    pid_t pid = 0;
    const int r = posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv.data(), envp.data());
    fs::current_path(ici);
    posix_spawn_file_actions_destroy(&actions);
    if (tube[1] >= 0) ::close(tube[1]);
    Resultat res;
    if (r != 0) return res;
    int statut = 0;
    const bool fini = attendre(pid, limite_s, statut);
    res.code = !fini ? -2 : WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    res.sortie = lire(out);
    res.erreur = lire(err);
    if (!fini) res.erreur += "\n[arrêté : le run n'avait pas fini après " + std::to_string(limite_s) + " s]\n";
    return res;
  }

  // Waits for the child, for ever when `limite_s` is 0, else at most that many seconds, after
  // which it is killed; false then.
  static bool attendre(pid_t pid, int limite_s, int& statut) {
    if (limite_s <= 0) return waitpid(pid, &statut, 0) == pid;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(limite_s);
    while (std::chrono::steady_clock::now() < fin) {
      if (waitpid(pid, &statut, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, &statut, 0);
    return false;
  }

  std::vector<std::string> lignes(const std::string& fichier) {
    std::vector<std::string> v;
    std::istringstream in(lire(d_ / fichier));
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }

  void verifier_cas(bool du_coeur);

  Dossier d_;
  std::string coeur_;
};

bool contient(const std::string& texte, const std::string& morceau) { return texte.find(morceau) != std::string::npos; }

}  // namespace orvan::graphasm::driver::test

using orvan::graphasm::driver::test::contient;
using orvan::graphasm::driver::test::Programme;
using orvan::graphasm::driver::test::Resultat;

// A tilde in -o and in a read path is the home that USERPROFILE names; HOME is not read.
TEST_F(Programme, TildeIsTheUserProfileFolder) {
  const std::string profil = d_ / "profil", autre = d_ / "autre";
  fs::create_directories(profil);
  fs::create_directories(autre);
  ecrire(fs::path(profil) / "r.fq", lire(d_ / "R1.fastq"));
  const Resultat r = lancer({"-o", "~/out", "--isolate", "-s", "~/r.fq"},
                            {"USERPROFILE=" + profil + "/", "HOME=" + autre});
  ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
  EXPECT_TRUE(contient(r.sortie, "\nOutput dir: " + profil + "/out\n"));
  EXPECT_TRUE(contient(r.sortie, "single reads: ['" + profil + "/r.fq']"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(profil) / "out" / "contigs.fasta"));
  EXPECT_FALSE(fs::exists(fs::path(autre) / "out"));
}

TEST_F(Programme, PairedRunAsTheEngineStartsIt) {
  const std::string out = d_ / "02_assembly/graphasm";
  const Resultat r = lancer({"-o", out, "--threads", "2", "--memory", "3", "--isolate", "--cov-cutoff", "auto", "-1",
                             "R1.fastq", "-2", d_ / "R2.fastq"});
  ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
  // -t 2, within the cores this process may use.
  const std::string t = std::to_string(std::min(2, orvan::base::allowed_cores()));
  const fs::path o(out);
  const auto args = lignes("args");
  ASSERT_EQ(args.size(), 15u);
  const std::string tmp = args[0];
  EXPECT_EQ(fs::path(tmp).parent_path(), o / "tmp");
  EXPECT_EQ(fs::path(tmp).filename().string().rfind("graphasm_", 0), 0u);
  EXPECT_EQ(
      std::vector<std::string>(args.begin() + 1, args.end()),
      (std::vector<std::string>{d_ / "R1.fastq", d_ / "R2.fastq", "--corrected", d_ / "R1.fastq", d_ / "R2.fastq", "-k",
                                "21,33,55", "--isolate", "--cov-cutoff", "auto", "-t", t, "--memory", "3"}));
  const auto env = lignes("env");
  auto present = [&](const std::string& v) { return std::find(env.begin(), env.end(), v) != env.end(); };
  EXPECT_TRUE(present("GASM_PATH_DEBUG_DIR=" + tmp));
  EXPECT_TRUE(present("GRAPHASM_NUM_THREADS=" + t));
  EXPECT_TRUE(present("LC_ALL=C"));
  EXPECT_FALSE(present("GASM_VERBOSE=1"));
  EXPECT_FALSE(present("GRAPHASM_NUM_OTHER=1"));

  // Published results, layout and clean-up.
  EXPECT_EQ(lire(o / "contigs.fasta"), ">NODE_1 length_8\nACGTACGT\n");
  EXPECT_EQ(lire(o / "K55" / "final_contigs.fasta"), ">NODE_1 length_8\nACGTACGT\n");
  EXPECT_EQ(lire(o / "contigs.paths"), "NODE_1\n1+\n");
  EXPECT_EQ(lire(o / "before_rr.fasta"), "before\n");
  EXPECT_EQ(lire(o / "misc" / "broken_scaffolds.fasta"), ">NODE_1_1 length_12\nACGT\n>NODE_1_2 length_12\nACGT\n");
  EXPECT_TRUE(fs::is_directory(o / "K55" / "path_extend"));
  EXPECT_FALSE(fs::exists(o / "configs"));
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_EQ(lire(o / "dataset.info"), "reads\t" + out + "/input_dataset.yaml\n");
  EXPECT_EQ(lire(o / "input_dataset.yaml"), "- \"left reads\":\n  - \"" + d_ / "R1.fastq" +
                                                "\"\n  \"number\": !!int \"1\"\n  \"orientation\": \"fr\"\n"
                                                "  \"right reads\":\n  - \"" +
                                                d_ / "R2.fastq" + "\"\n  \"type\": \"paired-end\"\n");
  for (const char* k : {"K21", "K33", "K55"}) EXPECT_TRUE(fs::exists(o / k / "configs" / "config.info")) << k;
  const std::string k33 = lire(o / "K33" / "configs" / "config.info");
  EXPECT_TRUE(contient(k33, "\nadditional_contigs " + out + "/K21/simplified_contigs\n"));
  EXPECT_TRUE(contient(k33, "\nmain_iteration false\n"));
  EXPECT_TRUE(contient(k33, "\ncorrect_mismatches false\n"));
  EXPECT_TRUE(contient(k33, "\ncoverage_threshold 0.0\n"));
  EXPECT_TRUE(contient(k33, "\nmax_memory 3\n"));
  const std::string k55 = lire(o / "K55" / "configs" / "config.info");
  EXPECT_TRUE(contient(k55, "\nmain_iteration true\n"));
  EXPECT_TRUE(contient(k55, "\ngap_closer_enable true\n"));
  EXPECT_TRUE(contient(k55, "\ncorrect_mismatches      true\n"));
  std::vector<std::string> marques;
  for (const auto& e : fs::directory_iterator(o / "pipeline_state")) marques.push_back(e.path().filename().string());
  std::sort(marques.begin(), marques.end());
  EXPECT_EQ(marques, (std::vector<std::string>{"stage_0_before_start", "stage_1_as_startoff", "stage_2_k21",
                                               "stage_3_k33", "stage_4_k55", "stage_5_copy_files", "stage_6_as_finish",
                                               "stage_7_bs", "stage_8_terminate"}));
  const std::string sh = lire(o / "run_graphasm.sh");
  EXPECT_TRUE(
      contient(sh, "set -e\ntrue\ntrue\nenv GASM_PATH_DEBUG_DIR=" + tmp + " GRAPHASM_NUM_THREADS=" + t + " " + coeur_));

  // The run log: header in params.txt, the child's lines trimmed, warnings summarised.
  const std::string params = lire(o / "params.txt");
  EXPECT_EQ(params.rfind("Command line: " + ORVAN_BINARY_DIR + "/bin/graphasm-driver\t-o\t" + out + "\t", 0), 0u);
  EXPECT_TRUE(contient(params, "\t-1\t" + d_ / "R1.fastq" + "\t-2\t" + d_ / "R2.fastq" + "\t\n"));
  EXPECT_TRUE(contient(params, "\n  Coverage cutoff is turned ON and threshold will be auto-detected\n"));
  EXPECT_TRUE(contient(params, "\n  Memory limit (in Gb): 3\n\n"));
  EXPECT_FALSE(contient(params, "Reads length"));
  // The system block is fixed text, whatever the machine the run is on.
  EXPECT_TRUE(contient(params,
                       "\n\nSystem information:\n  GraphAsm version: 4.0.0\n  Python version: N/A (graphasm-driver "
                       "0.1.0, C++)\n  OS: Windows-x86_64\n\nOutput dir: "))
      << params;
  const std::string log = lire(o / "graphasm.log");
  EXPECT_TRUE(log.rfind(params, 0) == 0);
  EXPECT_TRUE(contient(log, "\nprogress line\n"));
  // The core's lines reach the user's log as they are but for trailing blanks, tags included.
  EXPECT_TRUE(contient(log, "\n  [R-perf 1] histogramme compte par la passe 1\n"));
  EXPECT_TRUE(contient(log, "\n  [R-mem 28] (k+1)-mers ecrits sur disque\n"));
  EXPECT_TRUE(contient(log, "\n[R-x] not a tag\n"));
  EXPECT_TRUE(contient(log, "\nReads length: 100\n"));
  EXPECT_TRUE(contient(log, "\n===== K21 started. \n"));
  EXPECT_TRUE(contient(log, " * Assembled contigs are in " + out + "/contigs.fasta\n"));
  EXPECT_TRUE(contient(log, "\n======= GraphAsm pipeline finished WITH WARNINGS!\n"));
  EXPECT_EQ(lire(o / "warnings.log"),
            "\n=== Error correction and assembling warnings:\n * 0:00:00 1M / 1M   WARN  Stage   low coverage\n"
            "======= Warnings saved to " +
                out + "/warnings.log\n");
  EXPECT_TRUE(contient(r.sortie, "GraphAsm log can be found here: " + out + "/graphasm.log\n"));

  // A second run into the same folder warns and replaces the layout.
  ecrire(o / "configs" / "by_hand.info", "x");
  const Resultat r2 = lancer({"-o", out, "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"});
  ASSERT_EQ(r2.code, 0) << r2.sortie;
  EXPECT_TRUE(
      contient(r2.sortie, "== Warning ==  output dir is not empty! Please, clean output directory before run."));
  EXPECT_FALSE(fs::exists(o / "configs"));
}

TEST_F(Programme, SingleReadsWithOneKIntoAFolderWithASpace) {
  const Resultat r = lancer({"--only-assembler", "-o", "out dir", "-s", "R1.fastq", "-k", "21", "-t", "1"});
  ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
  const auto args = lignes("args");
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
            (std::vector<std::string>{"-s", d_ / "R1.fastq", "-k", "21", "--cov-cutoff", "off", "-t", "1", "--memory",
                                      args.back()}));
  EXPECT_GE(std::stoi(args.back()), 1);
  EXPECT_TRUE(contient(r.sortie, "== Warning ==  No assembly mode was specified!"));
  const fs::path o = d_.chemin() / "out dir";
  std::size_t marques = 0;
  for (const auto& e : fs::directory_iterator(o / "pipeline_state")) marques += e.is_regular_file();
  EXPECT_EQ(marques, 7u);
  EXPECT_TRUE(fs::exists(o / "contigs.fasta"));
  // Paths with a space are quoted where a file takes them as one item, and only there.
  EXPECT_EQ(lire(o / "dataset.info"), "reads\t\"" + o.string() + "/input_dataset.yaml\"\n");
  const std::string config = lire(o / "K21" / "configs" / "config.info");
  EXPECT_TRUE(contient(config, "\noutput_base \"" + o.string() + "\"\n"));
  EXPECT_TRUE(contient(config, "\nload_from " + o.string() + "/K21/saves\n"));
  EXPECT_TRUE(contient(config, "\nmain_iteration true\n"));
  EXPECT_TRUE(contient(config, "\ngap_closer_enable true\n"));
  EXPECT_TRUE(contient(config, "\nuse_coverage_threshold false\n"));
  EXPECT_TRUE(contient(config, "\ncoverage_threshold      10.0\n"));
  EXPECT_TRUE(contient(r.sortie, " * Assembled contigs are in \"" + o.string() + "/contigs.fasta\"\n"));
}

namespace orvan::graphasm::driver::test {

// Refusals and failures: the arguments, the stand-in's behaviour ("ok" when it is never reached
// or behaves), the exit status and a piece of the message.
void Programme::verifier_cas(bool du_coeur) {
  struct Cas {
    std::vector<std::string> args;
    const char* mode;
    int code;
    std::string message;
    bool sur_erreur;  // on standard error rather than standard output
  };
  const std::vector<std::string> paire = {"-1", "R1.fastq", "-2", "R2.fastq"};
  auto avec = [&](std::vector<std::string> a, bool pair = true) {
    if (pair) a.insert(a.end(), paire.begin(), paire.end());
    return a;
  };
  const std::string liste = "system call for: \"['env', 'GASM_PATH_DEBUG_DIR=";
  const std::vector<Cas> cas = {
      {{"-o", "out", "--isolate", "-s", "missing.fq"},
       "ok",
       255,
       "== Error ==  file not found: " + d_ / "missing.fq" + " (single reads, library number: 1, library type: single)",
       false},
      // A device was read until the memory ran out: refused unopened.
      {{"-o", "out", "--isolate", "-s", "/dev/zero"},
       "ok",
       255,
       "== Error ==  cannot read /dev/zero: it is a character device, not a file (a device may never end) (single "
       "reads, library number: 1, library type: single)",
       false},
      {avec({"-o", "out", "--isolate", "-k", "22"}), "ok", 2,
       "GraphAsm genome assembler v4.0.0\n\nUsage: graphasm.py [options] -o <output_dir>\ngraphasm.py: error: argument "
       "-k: wrong k value 22: all k values should be odd\n",
       true},
      {avec({"-o", "out", "--isolate"}), "fail", 3, "finished abnormally, OS return value: 3\nNone\n", false},
      {avec({"-o", "out", "--isolate"}), "fail", 3, liste, false},
      // A core ended by a signal: minus the signal, reduced to its low byte as the exit status.
      {avec({"-o", "out", "--isolate"}), "segv", 245, "finished abnormally, OS return value: -11\n", false},
      {avec({"-o", "out", "--isolate"}), "noline", 255,
       "graphasm-bin a retenu les K (ligne « Selected K values » absente) alors que graphasm-driver a calculé "
       "[21, 33, 55] : run refusé.",
       false},
      {avec({"-o", "out", "--isolate"}), "otherk", 255,
       "graphasm-bin a retenu les K [21] alors que graphasm-driver a calculé [21, 33, 55] : run refusé.", false},
      {avec({"-o", "out", "--isolate", "-k", "21"}), "nocontigs", 255, "graphasm-bin s'est terminé sans écrire ",
       false},
      {avec({"-o", "out", "-s", "R1.fastq"}, false), "ok", 255, "mode par défaut refusé", true},
      {avec({"--careful", "-o", "out", "--only-assembler", "-s", "R1.fastq"}, false), "ok", 255,
       "option(s) de graphasm.py non portée(s) par graphasm-driver : --careful.", true},
      {avec({"--isolate", "-o", "out", "--careful"}), "ok", 255,
       "== Error ==  you cannot specify --mismatch-correction or --careful in isolate mode!", false},
      {avec({"-o", "out", "--isolate", "-t", "0"}), "ok", 255,
       "valeur non portée par graphasm-driver : --threads et --memory doivent être >= 1.", true},
      {{"--continue", "-o", "out"},
       "ok",
       255,
       "--continue (reprise d'un run) n'est pas porté par graphasm-driver : relancez dans un répertoire -o neuf.",
       true},
      {{"-o", "out", "--isolate", "-s", "reads.fasta"},
       "ok",
       255,
       "format de lectures non porté par graphasm-driver (FASTQ seulement) : " + d_ / "reads.fasta",
       false},
      {{"-o", "out", "--isolate", "-s", "fastq:R1.fastq"},
       "ok",
       255,
       "préfixe de format « fastq: » non porté par graphasm-driver : fastq:R1.fastq",
       true},
      {{"-o", "out", "--isolate", "-s", "court.fq"},
       "ok",
       255,
       "aucun K inférieur à la longueur de lecture estimée (20) : cas non porté par graphasm-driver.",
       false},
      {avec({"-o", "out", "--isolate", "-s", "court.fq"}), "ok", 255, "forme de jeu non portée par graphasm-driver",
       false},
      {{"-o", "out", "--isolate", "-1", "R1.fastq"},
       "ok",
       255,
       "the number of files with left paired reads is not equal",
       false},
      {avec({"--isolate"}), "ok", 255, "the output_dir is not set! It is a mandatory parameter (-o output_dir).", true},
      {{"-o"},
       "ok",
       2,
       "usage: graphasm-driver [-o OUTPUT_DIR]\ngraphasm-driver: error: argument -o: expected one argument\n",
       true},
      {{}, "ok", 0, "Options portées :\n", false},
      {{"--version", "-k", "22"}, "ok", 0, "GraphAsm genome assembler v4.0.0\n", false},
  };
  for (const auto& c : cas) {
    if ((std::string(c.mode) != "ok") != du_coeur) continue;
    fs::remove_all(d_.chemin() / "out");
    // Bounded in time: one case hands the driver a device, which a run that read it would never end.
    const Resultat r = lancer(c.args, {std::string("STANDIN_MODE=") + c.mode}, false, 10);
    std::string ligne;
    for (const auto& a : c.args) ligne += a + " ";
    EXPECT_EQ(r.code, c.code) << ligne << "\n" << r.sortie << r.erreur;
    EXPECT_TRUE(contient(c.sur_erreur ? r.erreur : r.sortie, c.message)) << ligne << "\nstdout:\n"
                                                                         << r.sortie << "\nstderr:\n"
                                                                         << r.erreur;
    // A failed run leaves no temporary run folder behind.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d_.chemin() / "out" / "tmp", ec))
      ADD_FAILURE() << ligne << ": left " << e.path();
  }
}

}  // namespace orvan::graphasm::driver::test

TEST_F(Programme, RefusalsEndWithTheirStatus) { verifier_cas(false); }

TEST_F(Programme, FailuresOfTheCoreEndWithTheirStatus) {
  verifier_cas(true);
  // The core program is looked for where GRAPHASM_BIN says.
  const Resultat r =
      lancer({"-o", "out", "--isolate", "-1", "R1.fastq", "-2", "R2.fastq"}, {"GRAPHASM_BIN=" + d_ / "absent-bin"});
  EXPECT_EQ(r.code, 255);
  EXPECT_TRUE(contient(r.sortie, "GraphAsm binaries not found: " + d_ / "absent-bin")) << r.sortie;
}

TEST_F(Programme, AConsoleThatWentAwayDoesNotEndTheRun) {
  const Resultat r = lancer({"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"}, {}, true);
  EXPECT_EQ(r.code, 0) << r.erreur;
  EXPECT_TRUE(fs::exists(d_.chemin() / "out" / "contigs.fasta"));
  // graphasm-bin gets the default disposition of the signal the driver ignores.
  const std::string ignores = lire(d_.chemin() / "sigign");
  ASSERT_EQ(ignores.rfind("SigIgn:", 0), 0u) << ignores;
  EXPECT_EQ(std::stoull(ignores.substr(7), nullptr, 16) & (1ULL << (SIGPIPE - 1)), 0u) << ignores;
}

TEST_F(Programme, LeftoversOfAnEarlierDescriptionStayInsideTheOutputFolder) {
  const fs::path o = d_.chemin() / "out";
  ecrire(d_.chemin() / "victim" / "keep.txt", "x");
  ecrire(o / "inside" / "old.txt", "x");
  ecrire(o / "run_graphasm.yaml", "- STAGE: Copy files\n  del_after:\n  - inside\n  - ../victim\n  - " +
                                      (d_.chemin() / "victim").string() + "\n  path: 'true'\n");
  const Resultat r = lancer({"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"});
  ASSERT_EQ(r.code, 0) << r.sortie;
  EXPECT_FALSE(fs::exists(o / "inside"));
  EXPECT_TRUE(fs::exists(d_.chemin() / "victim" / "keep.txt"));
}

// The run's own names in the output folder (the stage markers' folder and the markers, the
// configuration files, the last K's path_extend): a link planted there, to a file or a folder
// outside, is replaced, never written through, and the run ends as a clean one; the file outside
// keeps its bytes, the folder outside stays empty and a link to nothing yet makes nothing outside.
// A folder at a marker's name is refused, naming it; a file an earlier run left there is kept.
TEST_F(Programme, ALinkAtANameOfTheRunsOwnIsNeverFollowedOutOfTheOutputFolder) {
  enum class Plante { LienFichier, LienDossier, LienVide, Dossier, Fichier };
  struct Cas {
    const char* nom;
    Plante plante;
  };
  const std::vector<Cas> cas = {
      {"pipeline_state", Plante::LienDossier},
      {"pipeline_state", Plante::LienFichier},
      {"pipeline_state/stage_0_before_start", Plante::LienFichier},
      {"pipeline_state/stage_2_k21", Plante::LienVide},
      {"pipeline_state/stage_6_terminate", Plante::LienDossier},
      {"configs", Plante::LienDossier},
      {"configs/debruijn/config.info", Plante::LienFichier},
      {"K21/configs", Plante::LienDossier},
      {"K21/configs/config.info", Plante::LienFichier},
      {"K21/path_extend", Plante::LienDossier},
      {"pipeline_state/stage_6_terminate", Plante::Dossier},
      {"pipeline_state/stage_0_before_start", Plante::Fichier},
  };
  const fs::path dehors = d_.chemin() / "dehors";
  const std::string octets = "a file of this user's that no run writes\n";
  for (std::size_t i = 0; i < cas.size(); ++i) {
    const Cas& c = cas[i];
    SCOPED_TRACE(std::string(c.nom) + ", case " + std::to_string(i));
    fs::remove_all(dehors);
    fs::create_directories(dehors / "dossier");
    ecrire(dehors / "victime.txt", octets);
    const fs::path o = d_.chemin() / ("out" + std::to_string(i));
    const fs::path plante = o / c.nom;
    fs::create_directories(plante.parent_path());
    switch (c.plante) {
      case Plante::LienFichier:
        fs::create_symlink(dehors / "victime.txt", plante);
        break;
      case Plante::LienDossier:
        fs::create_symlink(dehors / "dossier", plante);
        break;
      case Plante::LienVide:
        fs::create_symlink(dehors / "absent.txt", plante);
        break;
      case Plante::Dossier:
        fs::create_directories(plante);
        break;
      case Plante::Fichier:
        ecrire(plante, "x");
        break;
    }
    const Resultat r = lancer({"-o", o.string(), "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"});
    EXPECT_EQ(lire(dehors / "victime.txt"), octets);
    EXPECT_TRUE(fs::is_empty(dehors / "dossier"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dehors / "absent.txt")));
    if (c.plante == Plante::Dossier) {
      EXPECT_EQ(r.code, 255) << r.sortie << r.erreur;
      EXPECT_TRUE(contient(r.sortie, "exception caught: " + plante.string() + ": Is a directory")) << r.sortie;
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.sortie << r.erreur;
    EXPECT_EQ(lire(o / "contigs.fasta"), ">NODE_1 length_8\nACGTACGT\n");
    EXPECT_FALSE(fs::exists(o / "configs"));
    EXPECT_TRUE(contient(lire(o / "K21" / "configs" / "config.info"), "\nK 21\n"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(o / "K21" / "path_extend")));
    std::size_t marques = 0;
    std::error_code ec;
    for (fs::directory_iterator it(o / "pipeline_state", ec), fin; !ec && it != fin; it.increment(ec))
      marques += fs::is_regular_file(fs::symlink_status(it->path()));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(o / "pipeline_state")));
    EXPECT_EQ(marques, 7u);
    if (c.plante == Plante::Fichier) {
      EXPECT_EQ(lire(plante), "x");
    }
  }
}

// A rerun into the folder of a failed run (its configuration, its first markers and its K folder
// left behind), and then into that of a successful one, runs as a first run does.
TEST_F(Programme, ARerunAfterAFailedOrASuccessfulRunRunsAsAFirstRun) {
  const fs::path o = d_.chemin() / "out";
  const std::vector<std::string> args = {"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"};
  const Resultat echec = lancer(args, {"STANDIN_MODE=fail"});
  ASSERT_EQ(echec.code, 3) << echec.sortie << echec.erreur;
  ASSERT_TRUE(fs::exists(o / "configs" / "debruijn" / "config.info"));
  ASSERT_TRUE(fs::exists(o / "K21" / "configs" / "config.info"));
  ASSERT_TRUE(fs::exists(o / "pipeline_state" / "stage_1_as_startoff"));
  EXPECT_FALSE(fs::exists(o / "pipeline_state" / "stage_2_k21"));
  for (const char* apres : {"a failed run", "a successful run"}) {
    SCOPED_TRACE(apres);
    const Resultat r = lancer(args);
    ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
    EXPECT_EQ(lire(o / "contigs.fasta"), ">NODE_1 length_8\nACGTACGT\n");
    EXPECT_FALSE(fs::exists(o / "configs"));
    EXPECT_TRUE(contient(lire(o / "K21" / "configs" / "config.info"), "\nK 21\n"));
    std::vector<std::string> marques;
    for (const auto& e : fs::directory_iterator(o / "pipeline_state")) marques.push_back(e.path().filename().string());
    std::sort(marques.begin(), marques.end());
    EXPECT_EQ(marques,
              (std::vector<std::string>{"stage_0_before_start", "stage_1_as_startoff", "stage_2_k21",
                                        "stage_3_copy_files", "stage_4_as_finish", "stage_5_bs", "stage_6_terminate"}));
  }
}

// A driver killed during its run leaves its scratch folder: the next run in the same output folder
// removes it (its process is gone), and only it: a live process's folder, a link at such a name and
// other names stay.
TEST_F(Programme, TheNextRunRemovesTheScratchOfAKilledRun) {
  const fs::path tmp = d_.chemin() / "out" / "tmp";
  fs::create_directories(tmp);
  // A process id that is gone: a child that has been waited for.
  const pid_t fini = ::fork();
  if (fini == 0) ::_exit(0);
  ASSERT_GT(fini, 0);
  ::waitpid(fini, nullptr, 0);
  const std::string mort = "graphasm_" + std::to_string(fini) + "-abc123xy";
  const std::string vivant = "graphasm_" + std::to_string(::getpid()) + "-abc123xy";
  fs::create_directories(tmp / mort / "K21");
  std::ofstream(tmp / mort / "K21" / "graph.bin") << "partial";
  fs::create_directories(d_.chemin() / "elsewhere");
  std::ofstream(d_.chemin() / "elsewhere" / "keep.txt") << "mine";
  fs::create_directory_symlink(d_.chemin() / "elsewhere", tmp / mort / "link");
  fs::create_directories(tmp / vivant);
  const std::string lien = "graphasm_" + std::to_string(fini) + "-lnk45678";
  fs::create_directory_symlink(d_.chemin() / "elsewhere", tmp / lien);
  fs::create_directories(tmp / "graphasm_abcdefgh");
  const Resultat r = lancer({"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"});
  ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
  EXPECT_FALSE(fs::exists(tmp / mort));
  EXPECT_TRUE(fs::is_directory(tmp / vivant));
  EXPECT_TRUE(fs::is_symlink(tmp / lien));
  EXPECT_TRUE(fs::is_directory(tmp / "graphasm_abcdefgh"));
  EXPECT_EQ(lire(d_.chemin() / "elsewhere" / "keep.txt"), "mine");
}

// The scratch folder a driver really leaves when it is killed (its core kills it mid-run), found
// by its name as the core was given it: private to the user whatever the umask, and removed by
// the next run in the same output folder. Its description is removed first, as a driver killed
// before writing it leaves none: the scratch is then found by its name alone.
TEST_F(Programme, TheScratchAKilledRunLeavesIsPrivateAndGoesWithTheNextRun) {
  const std::vector<std::string> args = {"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"};
  const mode_t avant = ::umask(002);
  const Resultat tue = lancer(args, {"STANDIN_MODE=killdriver"});
  ::umask(avant);
  ASSERT_EQ(tue.code, -1) << tue.sortie << tue.erreur;
  const fs::path scratch = lignes("args").at(0);
  ASSERT_EQ(scratch.parent_path(), d_.chemin() / "out" / "tmp");
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(scratch)));
  EXPECT_EQ(fs::status(scratch).permissions(), fs::perms::owner_all);
  ASSERT_TRUE(fs::remove(d_.chemin() / "out" / "run_graphasm.yaml"));
  const Resultat r = lancer(args);
  ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
  EXPECT_NE(lignes("args").at(0), scratch.string());
}

// A folder the run replaces or deletes (the configuration, each K's configuration, the reads on
// disk, an entry an earlier run's description lists for deletion) never holds the reads: the run
// is refused before anything is written, the reads kept. Reads in another folder of the output
// run as before.
TEST_F(Programme, AFolderTheRunReplacesNeverHoldsTheReads) {
  const fs::path o = d_.chemin() / "out";
  const std::string reads = lire(d_ / "R2.fastq");
  for (const char* dossier : {"configs", "K21/configs", ".bin_reads", "inside", "other"}) {
    SCOPED_TRACE(dossier);
    fs::remove_all(o);
    const fs::path r2 = o / dossier / "R2.fastq";
    ecrire(r2, reads);
    ecrire(o / "run_graphasm.yaml", "- STAGE: Copy files\n  del_after:\n  - inside\n  path: 'true'\n");
    const Resultat r = lancer({"-o", "out", "--isolate", "-k", "21", "-1", "R1.fastq", "-2", r2.string()});
    EXPECT_EQ(lire(r2), reads);
    if (std::string(dossier) == "other") {
      EXPECT_EQ(r.code, 0) << r.sortie << r.erreur;
      continue;
    }
    EXPECT_EQ(r.code, 255);
    EXPECT_TRUE(contient(r.sortie + r.erreur, "refusing to empty the output folder " + (o / dossier).string() +
                                                  ": it holds the input " + r2.string()))
        << r.sortie << r.erreur;
    EXPECT_FALSE(fs::exists(o / "input_dataset.yaml"));
  }
}

// The core handed over opened, as the engine hands over the program it checked: it runs through
// the descriptor, and the log, the description files and its argv[0] name the program's file,
// so that run_graphasm.sh can be run again. A file swapped in at the path afterwards is not run
// and not named.
TEST_F(Programme, ACoreHandedOverOpenedRunsThroughItsDescriptorUnderItsOwnName) {
  for (const bool remplace : {false, true}) {
    SCOPED_TRACE(remplace ? "swapped at its path" : "as checked");
    const fs::path o = d_.chemin() / (remplace ? "out swapped" : "out");
    const int fd = ::open(coeur_.c_str(), O_RDONLY);  // inherited by the driver
    ASSERT_GE(fd, 0);
    if (remplace) {
      ecrire(d_ / "autre", "#!/bin/sh\ntouch \"$STANDIN_DIR/swapped-ran\"\n");
      ::chmod((d_ / "autre").c_str(), 0755);
      fs::rename(d_ / "autre", coeur_);
    }
    const std::string descripteur = "/proc/self/fd/" + std::to_string(fd);
    const Resultat r = lancer({"-o", o.string(), "--isolate", "-k", "21", "-1", "R1.fastq", "-2", "R2.fastq"},
                              {"GRAPHASM_BIN=" + descripteur});
    ::close(fd);
    ASSERT_EQ(r.code, 0) << r.sortie << r.erreur;
    EXPECT_EQ(lignes("args").size(), 15u);  // the opened stand-in ran
    EXPECT_FALSE(fs::exists(d_.chemin() / "swapped-ran"));
    const std::string nom = remplace ? descripteur : coeur_;
    const std::string log = lire(o / "graphasm.log");
    EXPECT_TRUE(contient(log, "\n== Running: env GASM_PATH_DEBUG_DIR=")) << log;
    EXPECT_TRUE(contient(log, " " + nom + " ")) << log;
    const std::string sh = lire(o / "run_graphasm.sh");
    EXPECT_TRUE(contient(sh, " " + nom + " ")) << sh;
    const std::string yaml = lire(o / "run_graphasm.yaml");
    EXPECT_TRUE(contient(yaml, "\n  - " + orvan::graphasm::driver::yaml_scalaire(nom) + "\n")) << yaml;
    if (!remplace) {
      for (const std::string& texte : {log, sh, yaml}) EXPECT_FALSE(contient(texte, "/proc/self/fd/")) << texte;
    }
    fs::remove(d_ / "args");
  }
}

// The process started for a program handed over opened is the opened file, under the name it is
// given: its argv[0] is the program's path, not the descriptor's.
TEST(Plateforme, AFileStartedThroughItsDescriptorGetsTheGivenName) {
  const int fd = ::open("/bin/sh", O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string descripteur = "/proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(orvan::graphasm::driver::plateforme::fichier_ouvert(descripteur), fs::canonical("/bin/sh").string());
  EXPECT_EQ(orvan::graphasm::driver::plateforme::fichier_ouvert("/bin/sh"), std::nullopt);
  EXPECT_EQ(orvan::graphasm::driver::plateforme::fichier_ouvert("/proc/self/fd/x"), std::nullopt);
  const auto enfant = orvan::graphasm::driver::plateforme::lancer(
      "/opt/named/graphasm-bin", {"-c", "tr '\\0' ' ' < /proc/$$/cmdline"}, {"PATH=/usr/bin:/bin"}, descripteur);
  std::string sortie;
  char tampon[256];
  for (ssize_t n; (n = ::read(enfant.sortie, tampon, sizeof tampon)) > 0;) sortie.append(tampon, n);
  EXPECT_EQ(orvan::graphasm::driver::plateforme::attendre(enfant), 0);
  ::close(fd);
  EXPECT_EQ(sortie.rfind("/opt/named/graphasm-bin -c ", 0), 0u) << sortie;
}
