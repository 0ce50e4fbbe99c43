// The four search programs run as children with a report destination that is a file the
// search reads: the query (by its name, another spelling, a link) or a file of the database.
// Each is refused before anything is written, and the file keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace refusal_test {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run_in(const fs::path& dir, const std::string& line) {
  const std::string cmd = "cd '" + dir.string() + "' && " + line + " >/dev/null 2>stderr.txt";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::set<std::string> names_under(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

std::string bin(const std::string& program) { return (fs::path(ORVAN_BINARY_DIR) / "bin" / program).string(); }

class SearchOutputOverInput : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvan-lsearch-refusal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "q.fa") << ">s1\nACGTACGTAGCTAGCTAGCTAGCATCGATCGATCGACTAGCTAGCATCGACTAGC\n";
    std::ofstream(dir_ / "p.fa") << ">p1\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEK\n";
    ASSERT_EQ(run_in(dir_, bin("makelsearchdb") + " --in q.fa --out qdb --dbtype nucl"), 0);
    ASSERT_EQ(run_in(dir_, bin("makelsearchdb") + " --in p.fa --out pdb --dbtype prot"), 0);
    // An alias over the nucleotide volume, in a folder of its own.
    fs::create_directory(dir_ / "alias");
    std::ofstream(dir_ / "alias" / "all.nal") << "TITLE all\nDBLIST ../qdb\n";
    fs::create_symlink("q.fa", dir_ / "link.fa");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(SearchOutputOverInput, IsRefusedAndTheFileKept) {
  struct Case {
    std::string program, query, db, out;
    std::string kept;  // the file the report would have replaced
  };
  const std::vector<Case> cases = {
      {"lsearchn", "q.fa", "qdb", "q.fa", "q.fa"},
      {"lsearchn", "q.fa", "qdb", "./q.fa", "q.fa"},
      {"lsearchn", "q.fa", "qdb", "link.fa", "q.fa"},
      {"lsearchn", "link.fa", "qdb", "q.fa", "q.fa"},
      {"lsearchn", "q.fa", "qdb", "qdb.nsq", "qdb.nsq"},
      {"lsearchn", "q.fa", "qdb", "qdb.nin", "qdb.nin"},
      {"lsearchn", "q.fa", "./qdb", "qdb.nhr.sha256", "qdb.nhr.sha256"},
      {"lsearchn", "q.fa", "qdb", "qdb.nin.set.sha256", "qdb.nin.set.sha256"},
      {"lsearchn", "q.fa", "alias/all", "alias/all.nal", "alias/all.nal"},
      {"lsearchn", "q.fa", "alias/all", "qdb.nsq", "qdb.nsq"},
      {"tlsearchn", "p.fa", "qdb", "p.fa", "p.fa"},
      {"tlsearchn", "p.fa", "qdb", "qdb.nhr", "qdb.nhr"},
      {"lsearchx", "q.fa", "pdb", "./q.fa", "q.fa"},
      {"lsearchx", "q.fa", "pdb", "pdb.psq", "pdb.psq"},
      {"lsearchp", "p.fa", "pdb", "p.fa", "p.fa"},
      {"lsearchp", "p.fa", "pdb", "pdb.pin", "pdb.pin"},
  };
  for (const Case& c : cases) {
    const std::string what = c.program + " --query " + c.query + " --db " + c.db + " --out " + c.out;
    const std::string before = read_file(dir_ / c.kept);
    ASSERT_FALSE(before.empty()) << what;
    const std::set<std::string> files = names_under(dir_);
    const int status =
        run_in(dir_, bin(c.program) + " --query " + c.query + " --db " + c.db + " --out " + c.out + " --outfmt 6");
    EXPECT_EQ(status, 1) << what;
    const std::string err = read_file(dir_ / "stderr.txt");
    EXPECT_EQ(err.rfind("Erreur : Impossible de créer : " + c.out + ": le rapport remplacerait ", 0), 0u)
        << what << "\n"
        << err;
    EXPECT_EQ(read_file(dir_ / c.kept), before) << what;
    EXPECT_EQ(names_under(dir_), files) << what;  // no temporary left, nothing made
  }
  // A report beside them is still written, and the next search reads the database.
  EXPECT_EQ(run_in(dir_, bin("lsearchn") + " --query q.fa --db qdb --out rep.tsv --outfmt 6"), 0)
      << read_file(dir_ / "stderr.txt");
  EXPECT_NE(read_file(dir_ / "rep.tsv").find("s1\t"), std::string::npos);
}

// A FIFO or a device at a name makelsearchdb makes after --out (a volume's file, its checksum record,
// the set record) is replaced by the rename: a FIFO there held the build for good, a device took
// the file with exit 0 and the search then refused the volume. A prefix naming a device is refused
// before anything is made ("/dev/stdout.nsq"). The search then reads the database, and a report
// named /dev/stdout goes into the pipe the program's output is.
TEST_F(SearchOutputOverInput, WhatIsAtADatabasesNamesIsReplacedNotOpened) {
  for (const std::string name : {"db.nsq", "db.nin", "db.nsq.sha256", "db.nin.set.sha256"}) {
    for (const std::string kind : {"FIFO", "device"}) {
      SCOPED_TRACE(kind + " at " + name);
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("db.", 0) == 0) fs::remove(e.path());
      const fs::path at = dir_ / name;
      if (kind == "FIFO") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      } else if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        continue;  // no right to make a device (not root)
      }
      EXPECT_EQ(run_in(dir_, "timeout 10 " + bin("makelsearchdb") + " --in q.fa --out db --dbtype nucl"), 0)
          << read_file(dir_ / "stderr.txt");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(run_in(dir_, bin("lsearchn") + " --query q.fa --db db --out rep.tsv --outfmt 6"), 0)
          << read_file(dir_ / "stderr.txt");
      EXPECT_NE(read_file(dir_ / "rep.tsv").find("s1\t"), std::string::npos);
    }
  }
  EXPECT_NE(run_in(dir_, bin("makelsearchdb") + " --in q.fa --out /dev/stdout --dbtype nucl"), 0);
  EXPECT_FALSE(fs::exists("/dev/stdout.nsq"));
  std::error_code ec;
  for (const char* made : {"/dev/stdout.nsq", "/dev/stdout.nin", "/dev/stdout.nhr"}) fs::remove(made, ec);
  const std::string piped = (dir_ / "piped.tsv").string();
  // The program's status through the pipe: the shell's is cat's.
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && { " + bin("lsearchn") +
                         " --query q.fa --db qdb --out /dev/stdout --outfmt 6 2>stderr.txt; echo $? > status.txt; }"
                         " | cat > '" +
                         piped + "'")
                            .c_str()),
            0);
  EXPECT_EQ(read_file(dir_ / "status.txt"), "0\n") << read_file(dir_ / "stderr.txt");
  EXPECT_NE(read_file(piped).find("s1\t"), std::string::npos);
}

// A protein word table is allocated whole by its word size: one too large for the memory there
// (7 residues: 449 GiB, 9: 460,000 GiB) took all memory and then aborted with nothing said. It is
// refused naming the option and the largest word size that fits; the sizes that fit still search.
TEST_F(SearchOutputOverInput, AWordSizeWhoseTableCannotBeHeldIsRefused) {
  for (const char* program : {"lsearchp", "tlsearchn"}) {
    const std::string db = std::string(program) == "lsearchp" ? "pdb" : "qdb";
    for (const char* size : {"7", "9"}) {
      SCOPED_TRACE(std::string(program) + " -word_size " + size);
      EXPECT_EQ(
          run_in(dir_, bin(program) + " --query p.fa --db " + db + " --out big.tsv --outfmt 6 -word_size " + size), 1);
      const std::string err = read_file(dir_ / "stderr.txt");
      EXPECT_NE(err.find(std::string(program) + ": valeur illégale pour -word_size : " + size), std::string::npos)
          << err;
      EXPECT_NE(err.find("au plus "), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir_ / "big.tsv"));
    }
  }
  for (const char* size : {"2", "3", "4"}) {
    SCOPED_TRACE(std::string("-word_size ") + size);
    ASSERT_EQ(run_in(dir_, bin("lsearchp") + " --query p.fa --db pdb --out w.tsv --outfmt 6 -word_size " + size), 0)
        << read_file(dir_ / "stderr.txt");
    EXPECT_EQ(read_file(dir_ / "w.tsv").rfind("p1\tp1\t100.000\t", 0), 0u) << read_file(dir_ / "w.tsv");
  }
}

// The tables of a word size are more than their cells: each query word brings its neighbours
// (tens of thousands a word of 6 residues), entered and sorted while the table is built. A bound
// that counted the cells alone let lsearchx --word_size 6 over 60 kb of contigs grow until the
// kernel ended it, and --word_size 5 under an address-space limit of 1 GiB end by an abort with
// nothing said. Under such limits each protein search refuses the word size naming the option
// (6: 14 GiB of cells and more; 5: cells that fit, neighbourhoods that do not), and searches with
// the default word size under the same limit.
TEST_F(SearchOutputOverInput, AWordSizeWhoseNeighbourhoodsCannotBeHeldIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the address sanitizer do not mix";
#endif
  // A contig of 10 kb, the protein of its first frame (3,333 residues), and a piece of that protein.
  std::mt19937 rng(11);
  std::string contig;
  for (int i = 0; i < 10000; ++i) contig += "ACGT"[rng() % 4];
  static constexpr const char* kCode = "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVVWYWYSSSSWCWCLFLF";
  std::string protein;
  for (std::size_t i = 0; i + 3 <= contig.size(); i += 3) {
    std::size_t codon = 0;
    for (std::size_t k = 0; k < 3; ++k) codon = codon * 4 + std::string_view("ACGT").find(contig[i + k]);
    protein += kCode[codon];
  }
  std::ofstream(dir_ / "contig.fa") << ">c1\n" << contig << "\n";
  std::ofstream(dir_ / "long.fa") << ">long\n" << protein << "\n";
  std::ofstream(dir_ / "piece.fa") << ">piece\n" << protein.substr(100, 300) << "\n";
  ASSERT_EQ(run_in(dir_, bin("makelsearchdb") + " --in piece.fa --out piecedb --dbtype prot"), 0);
  ASSERT_EQ(run_in(dir_, bin("makelsearchdb") + " --in contig.fa --out contigdb --dbtype nucl"), 0);
  struct Case {
    std::string program, query, db, word_size, kib;
    int status;
    std::string said;  // what the refusal says, or the report's first field
  };
  const Case cases[] = {
      {"lsearchx", "contig.fa", "piecedb", "6", "8388608", 1,
       "lsearchx: valeur illégale pour -word_size : 6 (la table des mots prendrait "},
      {"lsearchx", "contig.fa", "piecedb", "5", "1048576", 1,
       "lsearchx: valeur illégale pour -word_size : 5 (la table des mots prendrait "},
      {"lsearchx", "contig.fa", "piecedb", "3", "1048576", 0, "c1\tpiece\t"},
      {"lsearchp", "long.fa", "piecedb", "5", "1048576", 1,
       "lsearchp: valeur illégale pour -word_size : 5 (la table des mots prendrait "},
      {"lsearchp", "long.fa", "piecedb", "3", "1048576", 0, "long\tpiece\t"},
      {"tlsearchn", "long.fa", "contigdb", "5", "1048576", 1,
       "tlsearchn: valeur illégale pour -word_size : 5 (la table des mots prendrait "},
      {"tlsearchn", "long.fa", "contigdb", "3", "1048576", 0, "long\tc1\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " -word_size " + c.word_size + " within " + c.kib + " KiB");
    fs::remove(dir_ / "w.tsv");
    const int status = run_in(dir_, "ulimit -v " + c.kib + " && " + bin(c.program) + " --query " + c.query + " --db " +
                                        c.db + " --out w.tsv --outfmt 6 --word_size " + c.word_size);
    const std::string err = read_file(dir_ / "stderr.txt");
    ASSERT_EQ(status, c.status) << err;
    if (c.status != 0) {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
      EXPECT_NE(err.find("au plus "), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir_ / "w.tsv"));
    } else {
      EXPECT_EQ(read_file(dir_ / "w.tsv").rfind(c.said, 0), 0u) << read_file(dir_ / "w.tsv");
    }
  }
}

}  // namespace refusal_test
