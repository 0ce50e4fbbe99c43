/*
 * Checks the line wrapping in memory, then the file writer's rule that the target changes only
 * once terminer has run. The writer is dropped, finished and cut short by an abort in turn, and
 * the folder is listed afterwards to show that no temporary stays.
 */
#include "orvan/graphasm/output/ecrivain.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace out = orvan::graphasm::output;
namespace fs = std::filesystem;

namespace {
// A folder of the process's own, removed with its content when the test ends, so that the next
// test counts entries from an empty one.
struct Dossier {
  fs::path p = fs::temp_directory_path() / ("graphasm_output_" + std::to_string(::getpid()));
  Dossier() { fs::create_directories(p); }
  ~Dossier() {
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};
std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

TEST(Ecrivain, LinesOfSixtyLetters) {
  struct Cas {
    std::size_t n;
    std::vector<std::size_t> lignes;
  };
  // Exactly 60 letters give one line with no empty line after it, and no letters give no line at
  // all.
  const Cas cas[] = {{0, {}}, {1, {1}}, {60, {60}}, {61, {60, 1}}, {130, {60, 60, 10}}};
  for (const auto& c : cas) {
    out::EcrivainTexte w;
    w.ecrire_lignes(std::string(c.n, 'A'));
    std::string attendu;
    for (auto l : c.lignes) attendu += std::string(l, 'A') + "\n";
    EXPECT_EQ(w.texte(), attendu) << c.n;
  }
}

TEST(EcrivainFichierTexte, TargetAppearsOnlyWhenFinished) {
  Dossier d;
  const fs::path cible = d.p / "a.fasta";
  {
    std::ofstream(cible) << "ancien\n";
    out::EcrivainFichierTexte w(cible, 4);  // a tiny buffer: several flushes
    // These 32 bytes pass through a buffer of 4, so most of them are already written out when the
    // target is read below.
    w.ecrire("ligne plus longue que le tampon\n");
    w.ecrire('x');
    EXPECT_EQ(lire(cible), "ancien\n");
  }  // dropped unfinished: the previous content stays and no temporary is left
  EXPECT_EQ(lire(cible), "ancien\n");
  // A single entry means that only the target is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(d.p), fs::directory_iterator()), 1);
  {
    out::EcrivainFichierTexte w(cible, 4);
    w.ecrire("nouveau\n");
    // Without this call the block would end like the one above, with the new text thrown away.
    w.terminer();
  }
  EXPECT_EQ(lire(cible), "nouveau\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.p), fs::directory_iterator()), 1);
}

TEST(EcrivainFichierTexte, MissingFolderAndCopy) {
  Dossier d;
  // The temporary is made beside the target, so a missing folder already fails in the constructor.
  EXPECT_THROW(out::EcrivainFichierTexte(d.p / "absent" / "x.gfa"), orvan::base::Error);
  {
    out::EcrivainFichierTexte w(d.p / "source");
    // More than three of copier_fichier's 65536-byte blocks, so the copy needs several reads.
    w.ecrire(std::string(200000, 'G'));
    w.terminer();
  }
  out::copier_fichier(d.p / "source", d.p / "copie");
  EXPECT_EQ(lire(d.p / "copie"), std::string(200000, 'G'));
  // The source is opened before the writer is made, so a failed copy leaves the earlier one whole.
  EXPECT_THROW(out::copier_fichier(d.p / "absente", d.p / "copie"), orvan::base::Error);
  EXPECT_EQ(lire(d.p / "copie"), std::string(200000, 'G'));
}

// The assembler's abandon on a broken invariant or a failed write ends with an abort, which runs no
// destructor: the temporary of a writer still open goes all the same, and the target keeps what it
// held.
TEST(EcrivainFichierTexteDeathTest, AnAbandonedRunLeavesNoTemporary) {
  Dossier d;
  const fs::path cible = d.p / "contigs.fasta";
  std::ofstream(cible) << "ancien\n";
  // The statement runs in a child process, so the abort spares this one, which then looks at what
  // the child left in the folder.
  EXPECT_DEATH(
      {
        out::EcrivainFichierTexte w(cible, 4);
        w.ecrire(">c\nACGTACGT\n");
        orvan::graphasm::core_types::abandon("arret du test");
      },
      "arret du test");
  EXPECT_EQ(lire(cible), "ancien\n");
  // Names are compared rather than counted, so a failure shows which file was left behind.
  std::vector<std::string> restes;
  for (const auto& e : fs::directory_iterator(d.p)) restes.push_back(e.path().filename().string());
  EXPECT_EQ(restes, std::vector<std::string>{"contigs.fasta"});
}
