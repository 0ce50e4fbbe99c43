#include "orvan/refhits/db_tools.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>

#include "orvan/base/fastx.hpp"
#include "orvan/refhits/make_db.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;
using testing::capture;
using testing::read_all;
using testing::scratch_dir;
using testing::write_all;
using Words = std::vector<std::string>;

TEST(DbTools, ResFinderIndexExportsItsSequencesAndReportsItsStatistics) {
  const fs::path genes = "/usr/share/resfinder/db/colistin.fsa";
  if (!fs::exists(genes)) GTEST_SKIP() << "no ResFinder genes";
  auto dir = scratch_dir("export");
  const std::string db = (dir / "db").string();
  ASSERT_EQ(capture([&] { return index_run({"-i", genes.string(), "-o", db}); }).status, 0);

  std::string want;
  auto reader = base::FastxReader::open(genes);
  base::SeqRecord rec;
  std::size_t count = 0, letters = 0;
  while (reader.next(rec)) {
    for (char& c : rec.seq) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    want += ">" + rec.name + "\n" + rec.seq + "\n";
    ++count;
    letters += (rec.seq.size() / 32 + 1) * 32;
  }
  auto all = capture([&] { return seq2fasta_run({"-t_db", db}); });
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, want);

  // A selection comes out in ascending order, duplicates kept.
  auto some = capture([&] { return seq2fasta_run({"-t_db", db, "-seqs", "3,1,3"}); });
  EXPECT_EQ(some.status, 0);
  auto records = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t e = text.find('\n', text.find('\n', at) + 1);
      out.push_back(text.substr(at, e + 1 - at));
      at = e + 1;
    }
    return out;
  };
  auto every = records(want);
  EXPECT_EQ(records(some.out), (std::vector<std::string>{every[0], every[2], every[2]}));

  auto stats = capture([&] { return db_run({"-t_db", db}); });
  EXPECT_EQ(stats.status, 0);
  EXPECT_EQ(stats.out.rfind("DB:\t" + db + "\n# nucleotides:\t" + std::to_string(letters) + "\n# templates:\t" +
                                std::to_string(count) + "\nk:\t16\nm:\t16\nhc:\t0\n# uniq k-mers:\t",
                            0),
            0u);
  EXPECT_EQ(stats.out.find("prefix:"), std::string::npos);
  EXPECT_NE(stats.out.find("k-mer co-occurence min:\t1\n"), std::string::npos);

  // The same index built twice matches; another one does not.
  const std::string twin = (dir / "twin").string(), other = (dir / "other").string();
  capture([&] { return index_run({"-i", genes.string(), "-o", twin}); });
  write_all(dir / "o.fa", ">o\nACGTTGCAAGGCTTACCGATC\n");
  capture([&] { return testing::index_small({"-i", (dir / "o.fa").string(), "-o", other}); });
  auto same = capture([&] { return cmp_run({"-t_db", db, "-s_db", twin}); });
  EXPECT_EQ(same.status, 0);
  EXPECT_NE(same.err.find("# Hashmaps match.\n"), std::string::npos);
  auto differ = capture([&] { return cmp_run({"-t_db", db, "-s_db", other}); });
  EXPECT_EQ(differ.status, 0);
  EXPECT_NE(differ.err.find("n:\t"), std::string::npos);
  EXPECT_NE(differ.err.find("# Hashmaps does not match.\n"), std::string::npos);
}

TEST(DbTools, EveryTruncationOfTheIndexFilesIsReported) {
  auto dir = scratch_dir("truncated");
  write_all(dir / "t.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n>b\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
  const std::string db = (dir / "db").string(), cut = (dir / "cut").string();
  // A direct table of k = 3 keeps the file small enough to cut at every byte.
  ASSERT_EQ(capture([&] {
              return testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-k", "3"});
            }).status,
            0);
  for (auto ext : {".comp.b", ".length.b", ".seq.b", ".name"}) fs::copy_file(db + ext, cut + ext);

  const std::string comp = read_all(db + ".comp.b");
  for (std::size_t len = 0; len + 8 < comp.size(); ++len) {
    SCOPED_TRACE(len);
    write_all(cut + ".comp.b", comp.substr(0, len));
    auto r = capture([&] { return db_run({"-t_db", cut}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cut + ".comp.b: Reading error.\n");
    auto c = capture([&] { return cmp_run({"-t_db", db, "-s_db", cut}); });
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.err.find("match"), std::string::npos);
  }
  // Without its trailer the file still loads.
  write_all(cut + ".comp.b", comp.substr(0, comp.size() - 8));
  EXPECT_EQ(capture([&] { return db_run({"-t_db", cut}); }).status, 0);
  fs::copy_file(db + ".comp.b", cut + ".comp.b", fs::copy_options::overwrite_existing);

  for (auto ext : {".length.b", ".seq.b"}) {
    const std::string whole = read_all(db + ext);
    for (std::size_t len = 0; len < whole.size(); ++len) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(len));
      write_all(cut + ext, whole.substr(0, len));
      auto r = capture([&] { return seq2fasta_run({"-t_db", cut}); });
      EXPECT_EQ(r.status, 1);
      // Each names the file: a short read of the lengths, a packed file that does not fit them.
      EXPECT_EQ(r.err, std::string(ext) == ".length.b"
                           ? cut + ".length.b: Reading error.\n"
                           : cut + ".seq.b: " + std::to_string(len) + " bytes, but the lengths of " + cut +
                                 ".length.b need " + std::to_string(whole.size()) + "\n");
    }
    write_all(cut + ext, whole);
  }
  EXPECT_EQ(capture([&] { return seq2fasta_run({"-t_db", cut}); }).status, 0);

  // A length whose bit 5 flipped (34 letters to 2) would print the first template short and the
  // second from its neighbour's words: the packed file no longer fits the lengths.
  std::string lengths = read_all(db + ".length.b");
  lengths[8] = static_cast<char>(lengths[8] ^ 0x20);
  write_all(cut + ".length.b", lengths);
  auto flipped = capture([&] { return seq2fasta_run({"-t_db", cut}); });
  EXPECT_EQ(flipped.status, 1);
  EXPECT_EQ(flipped.err, cut + ".seq.b: 32 bytes, but the lengths of " + cut + ".length.b need 24\n");
  EXPECT_EQ(flipped.out, "");
}

// A template's name is found by its line: a name file of other lines than templates is refused
// naming it, where it printed templates under no name or another's with exit 0.
TEST(DbTools, Seq2FastaRefusesANameFileOfOtherLinesThanTemplates) {
  auto dir = scratch_dir("names");
  write_all(dir / "t.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n>b\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
  const std::string db = (dir / "db").string();
  ASSERT_EQ(capture([&] {
              return testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-k", "3"});
            }).status,
            0);
  testing::drop_digests(db);  // the name file's lines themselves, as of a database made before digests
  struct Case {
    std::string names;
    std::string error;  // empty: exported
  };
  const Case cases[] = {
      {"a\nb\n", ""},
      {"", db + ".name : template 1 absent\n"},
      {"a\n", db + ".name : template 2 absent\n"},
      {"a\nb", db + ".name: 2 name lines (the last without its line feed), but the index holds 2 templates\n"},
      {"a\nb\nc\n", db + ".name: 3 name lines, but the index holds 2 templates\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    write_all(db + ".name", c.names);
    for (const Words& selection : {Words{}, Words{"-seqs", "1"}}) {
      Words words{"-t_db", db};
      words.insert(words.end(), selection.begin(), selection.end());
      auto r = capture([&] { return seq2fasta_run(words); });
      EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
      EXPECT_EQ(r.err, c.error);
      if (!c.error.empty()) {
        EXPECT_EQ(r.out, "");
      }
    }
  }
  write_all(db + ".length.b", std::string(4, '\0'));
  auto zero = capture([&] { return seq2fasta_run({"-t_db", db}); });
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, db + ".length.b: template count 0 in the length file\n");
}

// The database tools and the index command adding to a database refuse, naming it, a file of the
// database that is a FIFO where it is read more than once (mapped, sized, read by position), a
// device, or a zeroed index; before, a zeroed index was compared or counted with exit 0 and the
// others ended in "Reading error." or "Error: 22" alone. Zeroed packed sequences are letters (A).
TEST(DbTools, SpecialAndZeroedDatabaseFilesAreRefusedNamingThem) {
  enum Damage { fifo, device, zeroed };
  struct Case {
    const char* name;
    Words words;  // {a} and {b}: two databases
    std::string file;
    Damage damage;
    std::string error;  // a part of the message; empty: completes
  };
  const std::string fifo_text = "Error: it is a FIFO, whose bytes can be read only once",
                    device_text = "Error: it is a character device, not a file";
  const Case cases[] = {
      {"cmp, first index a FIFO", {"cmp", "-t_db", "{a}", "-s_db", "{b}"}, "{a}.comp.b", fifo, fifo_text},
      {"cmp, second index a device", {"cmp", "-t_db", "{a}", "-s_db", "{b}"}, "{b}.comp.b", device, device_text},
      {"cmp, zeroed index",
       {"cmp", "-t_db", "{a}", "-s_db", "{b}"},
       "{b}.comp.b",
       zeroed,
       "{b}.comp.b: DB_size 0 in the header (damaged index)\nError: 22"},
      {"db, index a FIFO", {"db", "-t_db", "{a}"}, "{a}.comp.b", fifo, fifo_text},
      {"db, sequences a FIFO", {"db", "-t_db", "{a}"}, "{a}.seq.b", fifo, fifo_text},
      {"db, zeroed index",
       {"db", "-t_db", "{a}"},
       "{a}.comp.b",
       zeroed,
       "{a}.comp.b: DB_size 0 in the header (damaged index)\nWrong format of DB.\n"},
      {"seq2fasta, sequences a FIFO", {"seq2fasta", "-t_db", "{a}"}, "{a}.seq.b", fifo, fifo_text},
      {"seq2fasta, zeroed sequences", {"seq2fasta", "-t_db", "{a}"}, "{a}.seq.b", zeroed, ""},
      {"index adding to a zeroed index",
       {"index", "-i", "{d}/a.fa", "-o", "{d}/new", "-t_db", "{a}"},
       "{a}.comp.b",
       zeroed,
       "{a}.comp.b: DB_size 0 in the header (damaged index)"},
      {"index adding to a zeroed length file",
       {"index", "-i", "{d}/a.fa", "-o", "{d}/new", "-t_db", "{a}"},
       "{a}.length.b",
       zeroed,
       "DB_size incohérent entre .comp.b et .length.b: {a}.length.b: count 0, but {a}.comp.b: DB_size 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scratch_dir("special-db");
    write_all(dir / "a.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n>b\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
    write_all(dir / "b.fa", ">c\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
    for (const char* db : {"a", "b"})
      capture([&] {
        return testing::index_small({"-i", (dir / (std::string(db) + ".fa")).string(), "-o", (dir / db).string()});
      });
    // As databases made before digests: what each reader makes of the file itself (zeroed sequences
    // are letters A to it; the digest of a database that has one refuses them).
    for (const char* db : {"a", "b"}) testing::drop_digests((dir / db).string());
    auto fill = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair{"{a}", dir / "a"}, {"{b}", dir / "b"}, {"{d}", dir}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, value.string());
      return text;
    };
    const std::string file = fill(c.file);
    const std::string whole = read_all(file);
    fs::remove(file);
    if (c.damage == fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (c.damage == device) {
      fs::create_symlink("/dev/zero", file);
    } else {
      write_all(file, std::string(whole.size(), '\0'));
    }
    Words words;
    for (std::size_t i = 1; i < c.words.size(); ++i) words.push_back(fill(c.words[i]));
    const std::string command = c.words[0];
    auto r = capture([&] {
      try {
        if (command == "cmp") return cmp_run(words);
        if (command == "db") return db_run(words);
        if (command == "seq2fasta") return seq2fasta_run(words);
        return index_run(words);
      } catch (const base::Error& e) {
        std::fputs(e.what(), stderr);
        return 1;
      }
    });
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, ">a\n" + std::string(34, 'A') + "\n>b\n" + std::string(36, 'A') + "\n");
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(fill(c.error)), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("match"), std::string::npos);
      EXPECT_EQ(r.out.find("# templates"), std::string::npos);
      EXPECT_FALSE(fs::exists(dir / "new.comp.b"));
    }
  }
}

// db reads the header's counts before it loads the map: a key count past the table is refused there
// naming the index, as the loader names it for every other field. One below the table's size is a
// count the loader then checks against the table itself.
TEST(DbTools, DbNamesTheIndexWhoseKeyCountPassesItsTable) {
  auto dir = scratch_dir("key-count");
  write_all(dir / "t.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n>b\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
  const std::string db = (dir / "db").string();
  ASSERT_EQ(capture([&] { return testing::index_small({"-i", (dir / "t.fa").string(), "-o", db}); }).status, 0);
  testing::drop_digests(db);  // the header's count itself, as of a database made before digests
  const std::string sound = read_all(db + ".comp.b");
  std::uint64_t size, n;
  std::memcpy(&size, sound.data() + 20, 8);
  std::memcpy(&n, sound.data() + 28, 8);
  ASSERT_LT(n, size);
  struct Case {
    std::uint64_t n;
    std::string error;  // the start of the refusal after the index's name; empty: the sound count
  };
  const Case cases[] = {
      {n, ""},
      {size + 1, ": " + std::to_string(size + 1) + " keys in the header, past its table of " + std::to_string(size) +
                     " slots (damaged index)\nWrong format of DB.\n"},
      {n | (std::uint64_t{1} << 56), ": " + std::to_string(n | (std::uint64_t{1} << 56)) + " keys in the header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::string bytes = sound;
    std::memcpy(bytes.data() + 28, &c.n, 8);
    write_all(db + ".comp.b", bytes);
    const auto r = capture([&] { return db_run({"-t_db", db}); });
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(db + ".comp.b" + c.error)) << r.err;
    EXPECT_TRUE(r.err.ends_with("Wrong format of DB.\n")) << r.err;
    EXPECT_EQ(read_all(db + ".comp.b"), bytes);
  }
}

TEST(DbTools, CommandLineErrors) {
  struct Case {
    int (*run)(const Words&);
    Words words;
    int status;
    std::string err_start;
  };
  const Case cases[] = {
      {seq2fasta_run, {"-t_db", "x", "-seqs", "1,,2"}, 1, "Invalid list parsed.\n"},
      {seq2fasta_run, {"-t_db", "x", "-seqs", "1,2,"}, 1, "Invalid list parsed.\n"},
      {seq2fasta_run, {"-t_db", "x", "-seqs", "1,x"}, 1, "Invalid list parsed.\n"},
      {seq2fasta_run, {"-seqs", "1"}, 1, "\nNeed a db\nrefhits seq2fasta prints"},
      {seq2fasta_run, {"-t_db", "/nonexistent/db"}, ENOENT, "\nFilename:\t/nonexistent/db.length.b\nError: "},
      {seq2fasta_run, {"-x"}, 1, "refhits seq2fasta prints"},
      {db_run, {}, 1, "Insuffient amount of arguments handed!!!\n# REFHITS db"},
      {db_run, {"-q", "x"}, 1, " Invalid option:\t-q\n Printing help message:\n# REFHITS db"},
      {db_run, {"-t_db", "/nonexistent/db"}, ENOENT, "\nFilename:\t/nonexistent/db.seq.b\nError: "},
      {cmp_run, {"-t_db", "a"}, 1, "Insufficient number of agruments parsed.\n# refhits cmp"},
      {cmp_run, {"-t_db", "a", "-s_db", "a"}, 1, "Indexes to compare cannot be the same.\n"},
      {cmp_run, {"-tmp", "dir", "-t_db", "a"}, 1, "Invalid output directory specified.\n"},
      {cmp_run, {"-t_db", "a", "-s_db", "b", "-z"}, 1, "# Invalid option:\t-z\n# Printing help message:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err_start);
    auto r = capture([&] { return c.run(c.words); });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
  }
  auto help = capture([] { return cmp_run({"-h"}); });
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(
      help.out.rfind(
          "# refhits cmp compare two indexed refhits databases.\n#         Options:\tDesc:                           "
          "\tDefault:\n#            -t_db\tDB to compare to                \t\n",
          0),
      0u);
}

// Run through the program: an index to compare that cannot be opened is reported by the opener,
// its path, then the system's error number and text, and that number is the exit status (before,
// the text alone and "Error: 22"). Each is opened before either is read.
TEST(DbTools, CmpReportsAnIndexThatCannotBeOpenedWithTheSystemsError) {
  auto dir = scratch_dir("cmp-open");
  write_all(dir / "a.fa", ">a\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n");
  const std::string db = (dir / "db").string();
  ASSERT_EQ(capture([&] { return testing::index_small({"-i", (dir / "a.fa").string(), "-o", db}); }).status, 0);
  // A damaged first index is not read before the second is found missing.
  const std::string damaged = (dir / "damaged").string();
  for (auto ext : {".length.b", ".name", ".seq.b"}) fs::copy_file(db + ext, damaged + ext);
  write_all(damaged + ".comp.b", std::string(60, '\0'));
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  const std::string missing = (dir / "missing").string();
  const std::string text = std::string("# Comparing *.comp.b\n\nFilename:\t") + missing + ".comp.b\nError: " +
                           std::to_string(ENOENT) + " (" + std::strerror(ENOENT) + ")\n";
  for (const auto& [first, second] : {std::pair{missing, db}, {db, missing}, {damaged, missing}}) {
    SCOPED_TRACE(first + " " + second);
    const int status = std::system((bin + " cmp -t_db '" + first + "' -s_db '" + second + "' 2>'" +
                                    (dir / "err").string() + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ENOENT);
    EXPECT_EQ(read_all(dir / "err"), text);
  }
}

TEST(DbTools, PrefixLineOfASparseIndex) {
  auto dir = scratch_dir("prefix");
  write_all(dir / "t.fa", ">a\nCGACGTTGCAAGGCTTACCGATCGGACGATCCATGCAGT\n");
  const std::string db = (dir / "db").string();
  capture([&] { return testing::index_small({"-i", (dir / "t.fa").string(), "-o", db, "-Sparse", "CG"}); });
  auto r = capture([&] { return db_run({"-t_db", db}); });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nprefix:\tCG\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::refhits
