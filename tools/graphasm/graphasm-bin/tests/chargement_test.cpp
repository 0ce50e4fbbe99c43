#include "orvan/graphasm/bin/chargement.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orvan/base/stream.hpp"

namespace gb = orvan::graphasm::bin;
namespace ct = orvan::graphasm::core_types;
namespace fs = std::filesystem;

namespace {

class Chargement : public testing::Test {
 protected:
  void SetUp() override {
    dossier_ = fs::temp_directory_path() / ("graphasm_chargement_" + std::to_string(getpid()));
    fs::create_directories(dossier_);
  }
  void TearDown() override {
    unsetenv("GASM_LONGEST_VALID");
    fs::remove_all(dossier_);
  }
  std::string fastq(const std::string& nom, const std::vector<std::string>& seqs, bool gz = false,
                    const std::string& fin = "\n") {
    std::string t;
    for (std::size_t i = 0; i < seqs.size(); ++i)
      t += "@r" + std::to_string(i) + fin + seqs[i] + fin + "+" + fin + std::string(seqs[i].size(), 'I') + fin;
    const fs::path p = dossier_ / nom;
    if (gz) {
      std::string z;
      orvan::base::gzip_member(std::string_view(t).substr(0, t.size() / 2), 6, z);
      orvan::base::gzip_member(std::string_view(t).substr(t.size() / 2), 6, z);
      t = z;
    }
    std::ofstream(p, std::ios::binary) << t;
    return p.string();
  }
  static std::vector<std::string> toutes(const ct::Lectures& l) { return l.source().lecteur(0, l.len()).chaines(); }

  fs::path dossier_;
};

TEST_F(Chargement, ReadsAreCutToTheirLongestRunAndTheSecondFileIsReversed) {
  const auto r1 = fastq("r1.fq", {"NNACGTNACGTTN", "acgtacgt", "", "NNNN"});
  const auto r2 = fastq("r2.fq.gz", {"AACCGGTTA", "TTTTG", "GGGA"}, true);
  for (const bool disque : {true, false}) {
    if (!disque) setenv("GASM_LONGEST_VALID", "0", 1);
    const auto jeu = gb::charger_lectures({r1, r2}, {}, dossier_ / (disque ? "d" : "m"), true);
    ASSERT_TRUE(jeu.has_value());
    EXPECT_EQ(jeu->lectures.est_sur_disque(), disque);
    // The empty read is skipped; a read of N only is kept empty when cut.
    const std::vector<std::string> attendues =
        disque ? std::vector<std::string>{"ACGTT", "ACGTACGT", "", "TAACCGGTT", "CAAAA", "TCCC"}
               : std::vector<std::string>{"NNACGTNACGTTN", "ACGTACGT", "NNNN", "TAACCGGTT", "CAAAA", "TCCC"};
    EXPECT_EQ(toutes(jeu->lectures), attendues);
    EXPECT_EQ(jeu->plus_longue, 13u);
    EXPECT_EQ(jeu->comptes_par_fichier, (std::vector<std::uint64_t>{3, 3}));
    EXPECT_EQ(jeu->paires, 3u);
    EXPECT_EQ(jeu->lectures_appariees, 6u);
    EXPECT_TRUE(jeu->brut_seulement);
  }
}

// Reads whose lines end in lone CRs (old Mac files) or CR LFs load as their LF twins.
TEST_F(Chargement, EveryLineEndLoadsTheSameReads) {
  const std::vector<std::string> seqs = {"NNACGTNACGTTN", "acgtacgt", "", "GGGA"};
  const auto lf = gb::charger_lectures({fastq("lf.fq", seqs)}, {}, dossier_ / "lf", false);
  ASSERT_TRUE(lf.has_value());
  ASSERT_EQ(toutes(lf->lectures).size(), 3u);
  for (const std::string fin : {"\r", "\r\n"}) {
    for (const bool gz : {false, true}) {
      const std::string nom = std::string(fin == "\r" ? "cr" : "crlf") + (gz ? ".fq.gz" : ".fq");
      const auto autre = gb::charger_lectures({fastq(nom, seqs, gz, fin)}, {}, dossier_ / (nom + ".out"), false);
      ASSERT_TRUE(autre.has_value()) << nom;
      EXPECT_EQ(toutes(autre->lectures), toutes(lf->lectures)) << nom;
    }
  }
}

TEST_F(Chargement, UnequalFilesAreNotPairedAndABrokenFileLeavesNothing) {
  const auto r1 = fastq("r1.fq", {"ACGTACGT", "ACGTAC"});
  const auto r2 = fastq("r2.fq", {"ACGTACGT"});
  // Outside a paired-end library the two files are loaded, unpaired.
  const auto jeu = gb::charger_lectures({r1, r2}, {}, dossier_ / "o", false);
  ASSERT_TRUE(jeu.has_value());
  EXPECT_EQ(jeu->paires, 0u);
  EXPECT_EQ(jeu->lectures_appariees, 0u);

  // No read anywhere: nothing is loaded.
  EXPECT_FALSE(gb::charger_lectures({(dossier_ / "absent.fq").string()}, {}, dossier_ / "x", false).has_value());
  EXPECT_EQ(gb::plus_longue_suite_valide("ACNACGNAC"), "ACG");
  EXPECT_EQ(gb::plus_longue_suite_valide("NN"), "");
}

// The files are read side by side: the read set, the counts and the messages still follow the
// order of the files (a missing file is skipped), for the measured, raw and corrected files.
TEST_F(Chargement, FilesReadSideBySideKeepTheirOrder) {
  const auto r1 = fastq("r1.fq", {"ACGTACGT", "ACGTAC", "GGGA"});
  const auto r2 = fastq("r2.fq.gz", {"AACCGGTTA", "TTTTG", "CCCA"}, true);
  const auto c1 = fastq("c1.fq", {"GGGGCCCC", "ACGT", "AAAAC"});
  const auto c2 = fastq("c2.fq.gz", {"TTGCA", "CATG"}, true);
  const std::string absent = (dossier_ / "absent.fq").string();
  testing::internal::CaptureStderr();
  const auto jeu = gb::charger_lectures({r1, r2}, {c1, absent, c2}, dossier_ / "c", false);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(jeu.has_value());
  EXPECT_EQ(toutes(jeu->lectures), (std::vector<std::string>{"GGGGCCCC", "ACGT", "AAAAC", "TTGCA", "CATG"}));
  EXPECT_EQ(jeu->comptes_par_fichier, (std::vector<std::uint64_t>{3, 2}));
  EXPECT_FALSE(jeu->brut_seulement);
  const auto lu1 = log.find("Reading " + r1), lu2 = log.find("Reading " + r2);
  const auto ch1 = log.find("Corrected " + c1 + " (rc=false): 3 reads"),
             ch2 = log.find("Corrected " + c2 + " (rc=false): 2 reads");
  ASSERT_NE(lu1, std::string::npos);
  ASSERT_NE(lu2, std::string::npos);
  ASSERT_NE(ch1, std::string::npos);
  ASSERT_NE(ch2, std::string::npos);
  EXPECT_LT(lu1, lu2);
  EXPECT_LT(lu2, ch1);
  EXPECT_LT(ch1, ch2);
  EXPECT_EQ(log.find("Corrected " + absent), std::string::npos);
  // Without corrected files the raw files are taken in order, the second reversed.
  const auto brut = gb::charger_lectures({r1, r2, absent}, {}, dossier_ / "b", false);
  ASSERT_TRUE(brut.has_value());
  EXPECT_EQ(toutes(brut->lectures),
            (std::vector<std::string>{"ACGTACGT", "ACGTAC", "GGGA", "TAACCGGTT", "CAAAA", "TGGG"}));
}

// Raw files given again as the corrected ones (as the driver gives them) are read once: the raw
// figures are those of the reads as read, the set holds them as kept, and the messages are those
// of two readings. A damaged shared file stops at its raw message; a writer that fails leaves the
// raw figures whole and stops at the corrected file's message.
TEST_F(Chargement, RawFilesGivenAsCorrectedAreMeasuredWhileLoaded) {
  const auto r1 = fastq("r1.fq.gz", {"NNACGTNACGTTN", "acgtacgt", "", "GGGA"}, true);
  const auto r2 = fastq("r2.fq", {"AACCGGTTA", "TTTTG", "CCCA"});
  testing::internal::CaptureStderr();
  const auto jeu = gb::charger_lectures({r1, r2}, {r1, r2}, dossier_ / "u", true);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(jeu.has_value());
  EXPECT_EQ(toutes(jeu->lectures),
            (std::vector<std::string>{"ACGTT", "ACGTACGT", "GGGA", "AACCGGTTA", "TTTTG", "CCCA"}));
  EXPECT_EQ(jeu->plus_longue, 13u);
  EXPECT_EQ(jeu->comptes_par_fichier, (std::vector<std::uint64_t>{3, 3}));
  EXPECT_EQ(jeu->paires, 3u);
  EXPECT_FALSE(jeu->brut_seulement);
  EXPECT_NE(log.find("Reading " + r2 + " (rc=true)...\n  3 reads loaded"), std::string::npos) << log;
  EXPECT_NE(log.find("Total reads: 6\nMax read length 13\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Max read length"), log.find("Corrected " + r1 + " (rc=false): 3 reads"));
  EXPECT_LT(log.find("Corrected " + r1), log.find("Corrected " + r2 + " (rc=false): 3 reads"));

  // Damaged: the second record has no quality line.
  std::ofstream(dossier_ / "casse.fq") << "@a\nACGTAAAA\n+\nIIIIIIII\n@b\nACGT\n";
  const std::string casse = (dossier_ / "casse.fq").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(gb::charger_lectures({r1, casse}, {r1, casse}, dossier_ / "v", true).has_value());
  log = testing::internal::GetCapturedStderr();
  const std::string echec = "Reading " + casse + " (rc=true)...\n  ERROR: ";
  const auto lu = log.find(echec);
  ASSERT_NE(lu, std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR", lu + echec.size()), std::string::npos) << log;
  EXPECT_EQ(log.find("Corrected"), std::string::npos) << log;

  // The second file's binary file cannot be made (a folder stands at its name).
  fs::create_directories(dossier_ / "w" / "binary_reads" / "corrected" / "single_1.seq");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(gb::charger_lectures({r1, r2}, {r1, r2}, dossier_ / "w", true).has_value());
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Reading " + r2 + " (rc=true)...\n  3 reads loaded"), std::string::npos) << log;
  EXPECT_NE(log.find("Max read length 13\n"), std::string::npos) << log;
  const auto ch1 = log.find("Corrected " + r1 + " (rc=false): 3 reads");
  ASSERT_NE(ch1, std::string::npos) << log;
  EXPECT_NE(
      log.find("  ERROR: création de " + (dossier_ / "w" / "binary_reads" / "corrected" / "single_1.seq").string() +
                   " : Is a directory",
               ch1),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("Corrected " + r2), std::string::npos) << log;

  // Its twin: a file an earlier run left at that name (here a link to a file outside) is the
  // run's own leftover, removed, and never written through.
  fs::create_directories(dossier_ / "x" / "binary_reads" / "corrected");
  std::ofstream(dossier_ / "dehors.txt") << "x";
  fs::create_symlink(dossier_ / "dehors.txt", dossier_ / "x" / "binary_reads" / "corrected" / "single_1.seq");
  testing::internal::CaptureStderr();
  const auto refait = gb::charger_lectures({r1, r2}, {r1, r2}, dossier_ / "x", true);
  log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(refait.has_value()) << log;
  EXPECT_EQ(toutes(refait->lectures), toutes(jeu->lectures));
  std::ifstream dehors(dossier_ / "dehors.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dehors), {}), "x");
}

// Bytes outside ASCII: a sequence that is valid UTF-8 loads (cut like any other base that is not
// A/C/G/T), one that is not stops the run naming the file; lower case reads as upper case.
TEST_F(Chargement, SequencesOutsideAsciiAreCheckedAsUtf8) {
  const auto bon = fastq("bon.fq", {"acgt\xC3\xA9GGTTAAz", "ACGTy"});
  const auto mauvais = fastq("mauvais.fq", {"ACGT", "AC\xFFGT"});
  const auto coupe = fastq("coupe.fq", {"ACGTACGT\xC3"});
  const auto jeu = gb::charger_lectures({bon}, {}, dossier_ / "a", false);
  ASSERT_TRUE(jeu.has_value());
  EXPECT_EQ(toutes(jeu->lectures), (std::vector<std::string>{"GGTTAA", "ACGT"}));
  for (const auto& f : {mauvais, coupe}) {
    SCOPED_TRACE(f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gb::charger_lectures({f}, {}, dossier_ / "b", false).has_value());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  ERROR: " + f + " : stream did not contain valid UTF-8"), std::string::npos) << log;
  }
}

// Every byte value at every place of reads of every length around the eight-byte steps: the
// same as upper-casing one byte at a time, and the same verdict on bytes outside ASCII.
TEST(Majuscules, MatchTheByteByBytePass) {
  for (std::size_t n = 1; n <= 19; ++n) {
    for (std::size_t i = 0; i < n; ++i) {
      for (int v = 0; v < 256; ++v) {
        std::string s(n, 'c');
        for (std::size_t j = 0; j < n; ++j) s[j] = "aCgTzZ@`{Nn"[(j * 7 + n) % 11];
        s[i] = static_cast<char>(v);
        std::string attendu = s;
        bool ascii = true;
        for (char& c : attendu) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          ascii &= static_cast<unsigned char>(c) < 0x80;
        }
        const bool dit = gb::majuscules_ascii(s);
        ASSERT_EQ(s, attendu) << n << " " << i << " " << v;
        ASSERT_EQ(dit, ascii) << n << " " << i << " " << v;
      }
    }
  }
}

// A damaged read file, raw or corrected, or mate files of different lengths in a paired-end
// library: no read set, so the run ends with a failure status instead of assembling the rest.
TEST_F(Chargement, DamagedOrUnequalInputsLoadNothing) {
  const auto r1 = fastq("r1.fq", {"ACGTACGT", "ACGTAC"});
  const auto r2 = fastq("r2.fq", {"ACGTACGT", "GGGGCCCC"});
  const auto court = fastq("court.fq", {"ACGTACGT"});
  std::ofstream(dossier_ / "casse.fq") << "@a\nACGTAAAA\n+\nIIIIIIII\n@b\nACGT\n+\nII\n";
  const std::string casse = (dossier_ / "casse.fq").string();
  // A gzip file cut inside its second member, after whole records.
  std::string z;
  std::string t;
  for (int i = 0; i < 200; ++i) t += "@r" + std::to_string(i) + "\nACGTACGTAC\n+\nIIIIIIIIII\n";
  orvan::base::gzip_member(t, 6, z);
  orvan::base::gzip_member(t, 6, z);
  std::ofstream(dossier_ / "coupe.fq.gz", std::ios::binary) << z.substr(0, z.size() - 20);
  const std::string coupe = (dossier_ / "coupe.fq.gz").string();
  const auto c1 = fastq("c1.fq", {"GGGGCCCC"});
  struct Cas {
    std::vector<std::string> fichiers, corriges;
  };
  const std::vector<Cas> cas = {
      {{r1, casse}, {}}, {{casse, r2}, {}}, {{r1, coupe}, {}},       {{coupe}, {}},
      {{r1, court}, {}}, {{court, r1}, {}}, {{r1, r2}, {casse, c1}}, {{r1, r2}, {c1, r2}},
  };
  int n = 0;
  for (const auto& c : cas) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(
        gb::charger_lectures(c.fichiers, c.corriges, dossier_ / ("d" + std::to_string(n++)), c.fichiers.size() == 2)
            .has_value());
  }
  // The same files whole and of equal lengths load and pair.
  const auto bon = gb::charger_lectures({r1, r2}, {}, dossier_ / "bon", true);
  ASSERT_TRUE(bon.has_value());
  EXPECT_EQ(bon->paires, 2u);
}

}  // namespace
