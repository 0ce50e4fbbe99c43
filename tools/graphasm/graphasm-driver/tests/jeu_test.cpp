/*
 * Checks how read files are recognised, measured, described and refused. type_de_fichier decides
 * from the name alone, longueurs parses the records and returns either the lengths or an error
 * text, and longueur_max reduces them to the one figure that is logged. A Bibliotheque groups
 * files by TypeLectures and feeds the YAML text, the listing in the journal and verifier. verifier
 * ends the process when it refuses an input, so those cases run in child processes and are judged
 * by their exit code and log.
 */
#include "orvan/graphasm/driver/jeu.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvan/graphasm/driver/journal.hpp"
#include "support.hpp"

using namespace orvan::graphasm::driver;
using orvan::graphasm::driver::test::Dossier;
using orvan::graphasm::driver::test::ecrire;
using orvan::graphasm::driver::test::ecrire_gz;
using orvan::graphasm::driver::test::lire;

TEST(Jeu, FileTypesAndExtensions) {
  // Case is ignored and one .gz or .gzip ending is removed before the type is looked up. So
  // r.fastq.1.gz becomes r.fastq.1, whose extension .1 has no type. A dot in a folder name does
  // not count, nor does the leading dot of .fastq.
  const std::pair<const char*, std::optional<std::string>> types[] = {
      {"R1.FASTQ.GZ", "fastq"}, {"r.fq.gzip", "fastq"}, {"a.fna", "fasta"},      {"x.bam", "bam"},
      {"x.sra", "sra"},         {"r.fastq.1.gz", {}},   {"assembly.gfa", {}},    {".fastq", {}},
      {"dir.fq/reads", {}},     {"r.txt", {}},          {"/d/r.fastq", "fastq"}, {"r.FA.gz", "fasta"},
  };
  for (const auto& [nom, attendu] : types) EXPECT_EQ(jeu::type_de_fichier(nom), attendu) << nom;
  EXPECT_EQ(jeu::decouper_ext("a.b/c"), (std::pair<std::string, std::string>{"a.b/c", ""}));
  // Leading dots of the last path component belong to the name, so the split falls at the last dot
  // that follows another character. Only one extension is cut, which leaves r.fastq from
  // r.fastq.gz.
  EXPECT_EQ(jeu::decouper_ext("/d/..x.fq"), (std::pair<std::string, std::string>{"/d/..x", ".fq"}));
  EXPECT_EQ(jeu::decouper_ext("/d/.fastq"), (std::pair<std::string, std::string>{"/d/.fastq", ""}));
  EXPECT_EQ(jeu::decouper_ext("r.fastq.gz"), (std::pair<std::string, std::string>{"r.fastq", ".gz"}));
}

TEST(Jeu, ReadLengthsOfFastqAndFasta) {
  Dossier d;
  using V = std::vector<std::uint64_t>;
  // The first record of multi.fq spreads 100 bases over two lines of 50 and its quality over two
  // more, so lengths must be summed until the + line and then matched by the quality.
  const std::string cent(100, 'A'), q50(50, 'I');
  struct Cas {
    const char* nom;
    std::string texte;
    const char* type;
    std::variant<V, std::string> attendu;
  };
  // {FILE} is expected literally: longueurs returns the message with the marker still in it and
  // does not put the path there.
  const std::string difference =
      "The sequence and quality strings for one of reads have different length in file {FILE}. Please check the "
      "correctness of the file";
  // An empty file is valid and gives no lengths, and a missing final line break is accepted. A
  // blank line before the first FASTQ record is refused. In FASTA an empty sequence counts as 0:
  // c1 has ACGT and AC, c2 nothing and c3 A, hence 6, 0, 1.
  const Cas cas[] = {
      {"multi.fq",
       "@r1\n" + cent.substr(0, 50) + "\n" + cent.substr(50) + "\n+\n" + q50 + "\n" + q50 + "\n@r2\nACG\n+\nIII\n",
       "fastq", V{100, 3}},
      {"crlf.fq", "@r1\r\nACGT\r\n+\r\nIIII\r\n", "fastq", V{4}},
      // Old Mac line ends (a lone CR) end lines as LFs do.
      {"cr.fq", "@r1\rAC\rGT\r+\rII\rII\r@r2\rACG\r+\rIII", "fastq", V{4, 3}},
      {"cr.fa", ">c1 x\rACGT\rAC\r>c2\r\r>c3\rA\r", "fasta", V{6, 0, 1}},
      {"blank_cr.fq", "\r@r1\rACGT\r+\rIIII\r", "fastq", std::string("{FILE} is not a valid FASTQ file")},
      {"blank.fq", "\n@r1\nACGT\n+\nIIII\n", "fastq", std::string("{FILE} is not a valid FASTQ file")},
      {"noplus.fq", "@r1\nACGT\n", "fastq", std::string("{FILE} is not a valid FASTQ file")},
      {"short.fq", "@r1\nACGT\n+\nIII\n", "fastq", difference},
      {"long.fq", "@r1\nACGT\n+\nIIIII\n@r2\n", "fastq", difference},
      {"empty.fq", "", "fastq", V{}},
      {"nolf.fq", "@r1\nAC\n+\nII", "fastq", V{2}},
      {"a.fa", ">c1 x\nACGT\nAC\n>c2\n\n>c3\nA\n", "fasta", V{6, 0, 1}},
      {"bad.fa", "ACGT\n", "fasta", std::string("{FILE} is not a valid FASTA file")},
  };
  for (const auto& c : cas) {
    ecrire(d / c.nom, c.texte);
    // The last argument limits how many reads are measured; 100 is more than any of these files
    // holds.
    EXPECT_EQ(jeu::longueurs(d / c.nom, c.type, 100), c.attendu) << c.nom;
  }
  // With a limit of 1 the second read, of length 3, is not reported.
  EXPECT_EQ(jeu::longueurs(d / "multi.fq", "fastq", 1), (std::variant<V, std::string>(V{100})));
  ecrire_gz(d / "r.fastq.gz", "@r1\nACGTA\n+\nIIIII\n");
  EXPECT_EQ(jeu::longueurs(d / "r.fastq.gz", "fastq", 10), (std::variant<V, std::string>(V{5})));
  // Compression is decided by the name: a plain file named .gz is a decoder error.
  ecrire(d / "plain.fastq.gz", "@r1\nACGT\n+\nIIII\n");
  EXPECT_TRUE(std::holds_alternative<std::string>(jeu::longueurs(d / "plain.fastq.gz", "fastq", 10)));
  EXPECT_TRUE(std::holds_alternative<std::string>(jeu::longueurs(d / "absent.fq", "fastq", 10)));
}

TEST(Jeu, EveryGzipMemberIsRead) {
  // Block-compressed files are members end to end, with boundaries anywhere inside a record.
  Dossier d;
  // The cut falls inside the sequence of r2: ACG ends this member and TACGT opens the next, which
  // makes 8 bases. The empty member in the middle must not be taken for the end of the data, or r3
  // would be lost. Expected lengths are therefore 4, 8 and 1.
  ecrire_gz(d / "a.gz", "@r1\nACGT\n+\nIIII\n@r2\nACG");
  ecrire_gz(d / "b.gz", "TACGT\n+\nIIIIIIII\n");
  ecrire_gz(d / "c.gz", "");
  ecrire_gz(d / "e.gz", "@r3\nA\n+\nI\n");
  ecrire(d / "joint.fq.gz", lire(d / "a.gz") + lire(d / "b.gz") + lire(d / "c.gz") + lire(d / "e.gz"));
  EXPECT_EQ(jeu::longueurs(d / "joint.fq.gz", "fastq", 10),
            (std::variant<std::vector<std::uint64_t>, std::string>(std::vector<std::uint64_t>{4, 8, 1})));
  // The first 20 bytes stop before the member is complete. The result must be an error, not the
  // lengths of the reads decoded so far.
  ecrire(d / "tronque.fq.gz", lire(d / "a.gz").substr(0, 20));
  EXPECT_TRUE(std::holds_alternative<std::string>(jeu::longueurs(d / "tronque.fq.gz", "fastq", 10)));
  // After the last member, zero bytes (a padded copy) are no data; any other byte is an error.
  ecrire(d / "rembourre.fq.gz", lire(d / "e.gz") + std::string(4096, '\0'));
  EXPECT_EQ(jeu::longueurs(d / "rembourre.fq.gz", "fastq", 10),
            (std::variant<std::vector<std::uint64_t>, std::string>(std::vector<std::uint64_t>{1})));
  // The second tail shows that padding is checked to its end: 64 zero bytes do not excuse the x
  // after them.
  for (const std::string& queue : {std::string("junk\n"), std::string(64, '\0') + "x"}) {
    ecrire(d / "queue.fq.gz", lire(d / "e.gz") + queue);
    EXPECT_EQ(jeu::longueurs(d / "queue.fq.gz", "fastq", 10),
              (std::variant<std::vector<std::uint64_t>, std::string>(
                  std::string("invalid gzip data: trailing data after gzip member is not gzip"))));
  }
}

TEST(Jeu, LongestReadIsLogged) {
  Dossier d;
  ecrire(d / "r.fq", "@a\nACGTACGT\n+\nIIIIIIII\n@b\nACG\n+\nIII\n");
  Journal j;
  ASSERT_FALSE(j.ouvrir_journal(d / "log"));
  EXPECT_EQ(jeu::longueur_max(d / "r.fq", j), 8u);
  // For this .sra name the answer is 100 although the file does not exist, and nothing is logged,
  // as the exact comparison of the log below shows.
  EXPECT_EQ(jeu::longueur_max(d / "absent.sra", j), 100u);
  EXPECT_EQ(lire(d / "log"), d / "r.fq" + ": max reads length: 8\n");
}

TEST(Jeu, DatasetYamlAndListing) {
  // The second argument is the folder against which relative names are resolved: r.fq becomes
  // /w/r.fq further down, while absolute names stay as given. The result is an optional, empty
  // when there are no files at all.
  Bibliotheque paire =
      *Bibliotheque::depuis({{TypeLectures::Gauche, {"/d/R1.fq"}}, {TypeLectures::Droite, {"/d/R 2\\\".fq"}}}, "/w");
  // Keys come out in alphabetical order, so number and orientation sit between the left and right
  // reads. In a double-quoted YAML string both the backslash and the quote of the second name need
  // a backslash of their own.
  EXPECT_EQ(jeu::yaml_du_jeu(paire),
            "- \"left reads\":\n  - \"/d/R1.fq\"\n  \"number\": !!int \"1\"\n  \"orientation\": \"fr\"\n"
            "  \"right reads\":\n  - \"/d/R 2\\\\\\\".fq\"\n  \"type\": \"paired-end\"\n");
  Bibliotheque seule = *Bibliotheque::depuis({{TypeLectures::Seule, {"r.fq"}}}, "/w");
  EXPECT_EQ(seule.fichiers(), std::vector<std::string>{"/w/r.fq"});
  EXPECT_EQ(jeu::yaml_du_jeu(seule),
            "- \"number\": !!int \"1\"\n  \"single reads\":\n  - \"/w/r.fq\"\n  \"type\": \"single\"\n");
  // Control characters are escaped, by a short form where one exists (\t, \n) and as \x01
  // otherwise. The UTF-8 bytes of é pass unchanged.
  EXPECT_EQ(jeu::yaml_dq("a\x01\tb\né"), "\"a\\x01\\tb\\né\"");
  EXPECT_FALSE(Bibliotheque::depuis({}, "/w"));

  Dossier d;
  Journal j;
  ASSERT_FALSE(j.ouvrir_journal(d / "log"));
  jeu::afficher_lectures(paire, j);
  // The listing quotes names differently from the YAML: single quotes around them, the backslash
  // doubled and the double quote left alone.
  EXPECT_EQ(lire(d / "log"),
            "    Library number: 1, library type: paired-end\n      orientation: fr\n"
            "      left reads: ['/d/R1.fq']\n      right reads: ['/d/R 2\\\\\".fq']\n"
            "      interlaced reads: not specified\n      single reads: not specified\n"
            "      merged reads: not specified\n");
}

TEST(Jeu, FileChecksEndTheRunWithTheirMessage) {
  Dossier d;
  ecrire(d / "a.fq", "@r\nACGT\n+\nIIII\n");
  ecrire(d / "b.fq", "@r\nACGT\n+\nIIII\n");
  ecrire(d / "vide.fq", "");
  ecrire(d / "r.fastq.1.gz", "x");
  // type_de_fichier accepts .gzip as fastq, yet verifier refuses it because its list of formats
  // has only the .gz forms.
  ecrire(d / "r.fq.gzip", "x");
  ecrire(d / "r.bam", "x");
  ecrire(d / "r.fasta", ">c\nACGT\n");
  std::filesystem::create_directories(d / "dossier.fq");
  ASSERT_EQ(::mkfifo((d / "tube.fq").c_str(), 0600), 0);
  const std::string ctx_paire = ", library number: 1, library type: paired-end)";
  const std::string ctx_seule = "(single reads, library number: 1, library type: single)";
  using L = std::vector<std::pair<TypeLectures, std::vector<std::string>>>;
  // Each entry pairs a library with the text expected after the error heading. The last two
  // concern the library as a whole: the same path given as left and right, then two left files
  // against one right file. Their files exist and are not empty, so no earlier check on a single
  // file can answer first.
  const std::pair<L, std::string> cas[] = {
      {{{TypeLectures::Seule, {d / "absent.fq"}}}, "file not found: " + d / "absent.fq" + " " + ctx_seule},
      {{{TypeLectures::Seule, {d / "dossier.fq"}}}, "file not found: " + d / "dossier.fq" + " " + ctx_seule},
      {{{TypeLectures::Seule, {d / "vide.fq"}}}, "file is empty: " + d / "vide.fq" + " " + ctx_seule},
      // Read by this check, the choice of K and the assembler: a FIFO (the second reading waited for a
      // writer for ever) and a device (read until the memory ran out) are refused unopened.
      {{{TypeLectures::Seule, {d / "tube.fq"}}},
       "cannot read " + d / "tube.fq" +
           ": it is a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular "
           "file " +
           ctx_seule},
      {{{TypeLectures::Seule, {"/dev/zero"}}},
       "cannot read /dev/zero: it is a character device, not a file (a device may never end) " + ctx_seule},
      {{{TypeLectures::Seule, {d / "r.fastq.1.gz"}}}, "incorrect extension of reads file: " + d / "r.fastq.1.gz"},
      {{{TypeLectures::Seule, {d / "r.fq.gzip"}}},
       "file with reads has unsupported format (only .fq, .fastq, .bam, .fq.gz, .fastq.gz, .fa, .fasta, .fa.gz, "
       ".fasta.gz, .gfa, .sra are supported): " +
           d / "r.fq.gzip" + " " + ctx_seule},
      {{{TypeLectures::Seule, {d / "r.bam"}}},
       ".bam formats supported only for iontorrent mode: " + d / "r.bam" + " " + ctx_seule},
      {{{TypeLectures::Gauche, {d / "a.fq"}}, {TypeLectures::Droite, {d / "a.fq"}}},
       "file " + d / "a.fq" + " was specified at least twice"},
      {{{TypeLectures::Gauche, {d / "a.fq", d / "r.fasta"}}, {TypeLectures::Droite, {d / "b.fq"}}},
       "the number of files with left paired reads is not equal to the number of files with right paired reads "
       "(library number: 1, library type: paired-end)!"},
  };
  (void)ctx_paire;
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    // One log for each case, because the child process writes it and the parent reads it
    // afterwards; a shared name could let one case pass on the message of another.
    const std::string log = d / ("log" + std::to_string(i));
    const Bibliotheque b = *Bibliotheque::depuis(cas[i].first, "/");
    // verifier does not return on refusal. If it did, the exit(0) after it would end the child
    // with 0 instead of 255 and fail the case. The empty pattern accepts any stderr output, since
    // the message is looked for in the log.
    EXPECT_EXIT(
        {
          Journal j;
          (void)j.ouvrir_journal(log);
          jeu::verifier(b, j);
          std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_NE(lire(log).find("== Error ==  " + cas[i].second + "\n"), std::string::npos) << lire(log);
  }
  // A valid pair passes.
  Journal j;
  // Returning is the whole check: a refusal would end the test program itself.
  jeu::verifier(
      *Bibliotheque::depuis({{TypeLectures::Gauche, {d / "a.fq"}}, {TypeLectures::Droite, {d / "b.fq"}}}, "/"), j);
}
