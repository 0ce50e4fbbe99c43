#include "orvan/refhits/merge.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::random_dna;
using testing::read_all;
using testing::write_all;

struct Run {
  int status;
  std::string out, err;
};

Run merge(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const int status = merge_run(words, out, err);
  return {status, out.str(), err.str()};
}

std::string db_of(const std::filesystem::path& dir, const std::string& name, const std::vector<std::string>& seqs,
                  const std::vector<std::string>& extra = {}) {
  std::string fasta;
  for (std::size_t i = 0; i < seqs.size(); ++i) fasta += ">" + name + std::to_string(i) + "\n" + seqs[i] + "\n";
  write_all(dir / (name + ".fa"), fasta);
  std::vector<std::string> words{"-i", (dir / (name + ".fa")).string(), "-o", (dir / name).string()};
  words.insert(words.end(), extra.begin(), extra.end());
  testing::index_small(words);
  return (dir / name).string();
}

TEST(Merge, Usage) {
  const auto help = merge_help_text();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{}, 1, "", "Insufficient number of agruments parsed.\n" + help},
      {{"-o", "x", "-t_db", "a"}, 1, "", "Insufficient number of agruments parsed.\n" + help},
      {{"-o", "x", "-t_db", "a", "-s_db", "a"}, 1, "", "Indexes to merge cannot be the same.\n"},
      {{"-tmp", "dir"}, 1, "", "Invalid output directory specified.\n"},
      {{"-q"}, 1, "", "# Invalid option:\t-q\n# Printing help message:\n" + help},
      {{"-v"}, 0, "REFHITS_index-1.5.1\n", ""},
      {{"-o", "x", "-h"}, 0, help, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto r = merge(c.words);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_NE(help.find("# " + std::string(12, ' ') + "-tmp\tSet directory for temporary files\t\n"), std::string::npos);
}

TEST(Merge, SameAsIndexingBothTogether) {
  const auto dir = testing::scratch_dir("merge");
  // A shared stretch puts k-mers in both databases.
  const std::string shared = random_dna(200, 5);
  const std::vector<std::string> first = {random_dna(400, 1) + shared, random_dna(300, 2), random_dna(350, 3)};
  const std::vector<std::string> second = {shared + random_dna(250, 4), random_dna(500, 6)};
  const auto a = db_of(dir, "a", first), b = db_of(dir, "b", second);
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  std::string fasta;
  for (std::size_t i = 0; i < both.size(); ++i)
    fasta += ">" + std::string(i < first.size() ? "a" : "b") + std::to_string(i < first.size() ? i : i - first.size()) +
             "\n" + both[i] + "\n";
  write_all(dir / "ab.fa", fasta);
  testing::index_small({"-i", (dir / "ab.fa").string(), "-o", (dir / "ab").string()});

  const std::string out = (dir / "m").string();
  const auto r = merge({"-o", out, "-t_db", a, "-s_db", b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("# Hashmaps are compatible.\n"), std::string::npos);
  for (const char* ext : {".length.b", ".name", ".seq.b"})
    EXPECT_EQ(read_all(out + ext), read_all(dir / (std::string("ab") + ext))) << ext;
  const auto merged = HashMapRefhits::load(out + ".comp.b"), whole = HashMapRefhits::load((dir / "ab.comp.b").string());
  EXPECT_EQ(merged.db_size, 6u);
  EXPECT_EQ(merged.n, whole.n);
  // Every k-mer of the shared stretch lists a template of each database; the second's renumbered.
  const std::uint64_t key = testing::kmer_code(shared.substr(50, merged.mlen));
  const auto list = merged.find(key);
  ASSERT_TRUE(list);
  EXPECT_EQ(value_list_to_vec(*list), (std::vector<std::uint32_t>{1, 4}));
  // Every k-mer has the templates the index of both together gives it.
  ASSERT_TRUE(whole.hashed);
  for (std::uint64_t i = 0; i < whole.n; ++i) {
    const auto m = merged.find(whole.key_index.get(i));
    ASSERT_TRUE(m);
    EXPECT_EQ(value_list_to_vec(*m), value_list_to_vec(whole.values.tail_from(whole.value_index.get(i))));
  }
  // The steps of a merge of two hashed tables, each line once and in this order.
  EXPECT_EQ(r.err,
            "# Merging *.comp.b\n# Hashmaps are compatible.\n# Adding middle layer.\n# Merging signatures.\n"
            "# Identifying unique k-mers.\n# Adjusting size of new index.\n"
            "# Sorting buckets of first index w.r.t. new index.\n# Sorting buckets of second index w.r.t. new index.\n"
            "# Merging signatures between indexes.\n# Getting new v_index.\n# Dumping new index.\n"
            "# Creating new signatures.\n# Clean up new index.\n# Merging *.length.b\n# Merging *.seq.b\n"
            "# Merging *.name\n");
}

// The merged hashed table holds each bucket's keys in increasing key order, both databases' keys
// mixed, and writes each value list once, where the key order first meets it; k-mers of both
// databases with the same two lists share one merged list.
TEST(Merge, HashedBucketsHoldTheirKeysInOrderAndListsOnce) {
  const auto dir = testing::scratch_dir("merge-order");
  // Enough k-mers that many buckets of the 2^20 hold keys of both databases.
  const std::string shared = random_dna(3000, 21);
  const auto a = db_of(dir, "a", {random_dna(150000, 22) + shared, shared});
  const auto b = db_of(dir, "b", {shared + random_dna(150000, 23)});
  const std::string out = (dir / "m").string();
  ASSERT_EQ(merge({"-o", out, "-t_db", a, "-s_db", b}).status, 0);
  const auto m = HashMapRefhits::load(out + ".comp.b");
  ASSERT_TRUE(m.hashed);
  std::uint64_t mixed_buckets = 0, next_list = 0, shared_pos = ~std::uint64_t{0};
  std::vector<bool> met(m.v_index + 1, false);
  for (std::uint64_t i = 0; i < m.n; ++i) {
    const std::uint64_t key = m.key_index.get(i);
    if (i > 0 && m.bucket_of(m.key_index.get(i - 1)) == m.bucket_of(key)) {
      EXPECT_LT(m.key_index.get(i - 1), key) << "key " << i;
      const auto first = value_list_to_vec(m.values.tail_from(m.value_index.get(i - 1)));
      const auto second = value_list_to_vec(m.values.tail_from(m.value_index.get(i)));
      if ((first.back() >= 3) != (second.back() >= 3)) ++mixed_buckets;
    }
    const std::uint64_t pos = m.value_index.get(i);
    if (!met[pos]) {
      EXPECT_EQ(pos, next_list) << "key " << i;
      met[pos] = true;
      next_list = pos + m.values.tail_from(pos).first() + 1;
    }
    const auto list = value_list_to_vec(m.values.tail_from(pos));
    if (list == std::vector<std::uint32_t>{1, 2, 3}) {
      if (shared_pos == ~std::uint64_t{0}) shared_pos = pos;
      EXPECT_EQ(pos, shared_pos) << "key " << i;
    }
  }
  EXPECT_EQ(next_list, m.v_index);
  EXPECT_GT(mixed_buckets, 10u);
  EXPECT_NE(shared_pos, ~std::uint64_t{0});
}

// A directly addressed table (k 8) writes its lists in slot order, the first list at the lowest
// occupied slot, and prints the middle-layer steps of that table.
TEST(Merge, DirectTableWritesListsInSlotOrder) {
  const auto dir = testing::scratch_dir("merge-direct");
  const auto a = db_of(dir, "a", {random_dna(30000, 31), random_dna(20000, 32)}, {"-k", "8"});
  const auto b = db_of(dir, "b", {random_dna(30000, 33)}, {"-k", "8"});
  const std::string out = (dir / "m").string();
  const auto r = merge({"-o", out, "-t_db", a, "-s_db", b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("# Merging signatures.\n# Getting middlelayer signatures from first index.\n"
                       "# Merging middlelayer signatures with second index.\n# Dumping new index.\n"
                       "# Creating new signatures.\n# Clean up new index.\n"),
            std::string::npos)
      << r.err;
  const auto m = HashMapRefhits::load(out + ".comp.b");
  ASSERT_FALSE(m.hashed);
  std::uint64_t next_list = 0, occupied = 0;
  std::vector<bool> met(m.v_index + 1, false);
  for (std::uint64_t slot = 0; slot < m.exist.size(); ++slot) {
    const std::uint64_t pos = m.exist.get(slot);
    if (pos == 1) continue;
    ++occupied;
    if (met[pos]) continue;
    ASSERT_EQ(pos, next_list) << "slot " << slot;
    met[pos] = true;
    next_list = pos + m.values.tail_from(pos).first() + 1;
  }
  EXPECT_EQ(next_list, m.v_index);
  EXPECT_EQ(occupied, m.n);
}

TEST(Merge, LargerTableBecomesTheBase) {
  const auto dir = testing::scratch_dir("merge-base");
  const auto small = db_of(dir, "a", {random_dna(300, 9)});
  const auto large = db_of(dir, "b", {random_dna(20000, 10), random_dna(20000, 11)});
  ASSERT_GT(HashMapRefhits::load(large + ".comp.b").exist.size(), HashMapRefhits::load(small + ".comp.b").exist.size());
  const std::string out = (dir / "m").string();
  ASSERT_EQ(merge({"-o", out, "-t_db", small, "-s_db", large}).status, 0);
  EXPECT_EQ(read_all(out + ".name"), read_all(large + ".name") + read_all(small + ".name"));
  const auto merged = HashMapRefhits::load(out + ".comp.b");
  const auto hit = merged.find(testing::kmer_code(random_dna(300, 9).substr(10, merged.mlen)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(value_list_to_vec(*hit), (std::vector<std::uint32_t>{3}));
}

TEST(Merge, IncompatibleIndexesWriteNothing) {
  const auto dir = testing::scratch_dir("merge-k");
  const auto a = db_of(dir, "a", {random_dna(300, 7)}), b = db_of(dir, "b", {random_dna(300, 8)}, {"-k", "12"});
  const std::string out = (dir / "m").string();
  const auto r = merge({"-o", out, "-t_db", a, "-s_db", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Hashmaps are not compatible.\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out + ".comp.b"));
  EXPECT_FALSE(std::filesystem::exists(out + ".name"));
}

// Every file the merge writes is checked against every file of both databases under any name or
// link, and against the others it writes, before anything is read: a refused merge writes nothing
// and leaves both databases as they were (before, each of these rewrote a database, exit 0).
TEST(Merge, OutputsOverItsDatabasesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, in the folder
    std::string out;                                         // the output prefix in the folder
    std::string error;                                       // with {d} for the folder
  };
  const std::string over = ": refused, it would destroy the input";
  const Case cases[] = {
      {"sequences through a link",
       {{"m.seq.b", "a.seq.b"}},
       "m",
       "the output {d}/m.seq.b is the input {d}/a.seq.b" + over},
      {"names through a link", {{"m.name", "b.name"}}, "m", "the output {d}/m.name is the input {d}/b.name" + over},
      {"over the marked index",
       {{"m.comp.b", "a.decon.comp.b"}},
       "m",
       "the output {d}/m.comp.b is the input {d}/a.decon.comp.b" + over},
      {"into the database merged", {}, "b", "the output {d}/b.comp.b is the input {d}/b.comp.b" + over},
      {"into the database added to, by another name",
       {},
       "./a",
       "the output {d}/./a.comp.b is the input {d}/a.comp.b" + over},
      {"two outputs one file",
       {{"m.name", "m.seq.b"}},
       "m",
       "the outputs {d}/m.seq.b and {d}/m.name are the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = testing::scratch_dir("merge-over-inputs");
    const auto a = db_of(dir, "a", {random_dna(300, 1), random_dna(200, 2)});
    const auto b = db_of(dir, "b", {random_dna(250, 3)});
    write_all(dir / "a.decon.comp.b", read_all(a + ".comp.b"));
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir / link);
    const auto before = testing::folder_files(dir);
    const auto r = merge({"-t_db", a, "-s_db", b, "-o", (dir / c.out).string()});
    EXPECT_EQ(r.status, 1);
    std::string error = c.error;
    for (std::size_t at; (at = error.find("{d}")) != std::string::npos;) error.replace(at, 3, dir.string());
    EXPECT_EQ(r.err, "refhits merge: " + error + "\n");
    EXPECT_EQ(testing::folder_files(dir), before);
  }
}

// A database whose files disagree with its index or with each other is refused naming the file
// (before, a damaged name or sequence file made a merged database that mapping then refused, and
// exit 0); nothing is written.
TEST(Merge, DamagedDatabaseIsRefusedNamingItsFile) {
  struct Case {
    const char* name;
    const char* file;  // of the database merged, b
    std::string (*damage)(const std::string& whole);
    std::string error;  // after "<b>"
  };
  const Case cases[] = {
      {"empty name file", ".name", [](const std::string&) { return std::string(); }, ".name : template 1 absent"},
      {"name file cut in its last line", ".name", [](const std::string& w) { return w.substr(0, w.size() - 2); },
       ".name: 2 name lines (the last without its line feed), but the index holds 2 templates"},
      {"name file of a line more", ".name", [](const std::string& w) { return w + "extra\n"; },
       ".name: 3 name lines, but the index holds 2 templates"},
      {"sequence file cut", ".seq.b", [](const std::string& w) { return w.substr(0, 8); },
       ".seq.b: 8 bytes, but the lengths of {b}.length.b need 120"},
      {"length file cut", ".length.b", [](const std::string& w) { return w.substr(0, 6); },
       ".length.b: cut short: failed to fill whole buffer"},
      {"index cut", ".comp.b", [](const std::string& w) { return w.substr(0, 100); },
       ".comp.b: failed to fill whole buffer"},
      // Named once: the index check's text already starts with the file.
      {"index of no template", ".comp.b", [](const std::string& w) { return std::string(4, '\0') + w.substr(4); },
       ".comp.b: DB_size 0 in the header (damaged index)"},
  };
  // Each in a database with its digests (the damaged file's digest differs) and in one made before
  // digests were recorded (its structure tells).
  for (const auto& c : cases)
    for (const bool digested : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (digested ? ", digested" : ", made before digests"));
      const auto dir = testing::scratch_dir("merge-damaged");
      const auto a = db_of(dir, "a", {random_dna(300, 1)});
      const auto b = db_of(dir, "b", {random_dna(250, 3), random_dna(200, 4)});
      if (!digested) testing::drop_digests(b);
      write_all(b + c.file, c.damage(read_all(b + c.file)));
      const auto r = merge({"-t_db", a, "-s_db", b, "-o", (dir / "m").string()});
      EXPECT_EQ(r.status, 1);
      std::string error = digested ? std::string(c.file) + ": its SHA-256 digest differs from the one " + b + c.file +
                                         ".sha256 holds (damaged index)"
                                   : c.error;
      if (const auto at = error.find("{b}"); at != std::string::npos) error.replace(at, 3, b);
      EXPECT_EQ(r.err.substr(r.err.find("refhits merge: ")), "refhits merge: " + b + error + "\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "m.comp.b"));
      EXPECT_FALSE(std::filesystem::exists(dir / "m.name"));
    }
  // A missing file, or a FIFO (read twice: by the check and by the merge), is refused before
  // anything is written too.
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo);
    const auto dir = testing::scratch_dir("merge-damaged");
    const auto a = db_of(dir, "a", {random_dna(300, 1)});
    const auto b = db_of(dir, "b", {random_dna(250, 3)});
    const std::string file = b + (fifo ? ".name" : ".seq.b");
    std::filesystem::remove(file);
    if (fifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    ::testing::internal::CaptureStderr();  // the opener's report goes there
    const auto r = merge({"-t_db", a, "-s_db", b, "-o", (dir / "m").string()});
    const std::string err = r.err.substr(r.err.find("# Merging *.comp.b\n") + 19) +
                            ::testing::internal::GetCapturedStderr();
    if (fifo) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(err, "refhits merge: cannot read " + file +
                         ": it is a FIFO, whose bytes can be read only once, and this input is read more than once: "
                         "give a regular file\n");
    } else {
      EXPECT_EQ(r.status, ENOENT);
      EXPECT_EQ(err, "\nFilename:\t" + file + "\nError: 2 (No such file or directory)\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "m.comp.b"));
  }
}

}  // namespace
}  // namespace orvan::refhits
