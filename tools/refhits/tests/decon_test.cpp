/*
 * Checks that marking contamination in a k-mer database writes a second map beside the first, in
 * which a k-mer shared with the contamination carries one more value after its template numbers.
 * The first test builds a two-template database for several inputs and line endings, then compares
 * the marked map with lists worked out by brute force from the plain one. The second goes through
 * the index command instead, on a good database and then on one cut short.
 */
#include "orvan/refhits/decon.hpp"

#include <gtest/gtest.h>

#include <set>

#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::revcomp;

using testing::read_all;
using testing::scratch_dir;
using testing::write_all;

// An absent k-mer and one without values both come back as an empty list, so comparing lists does
// not tell them apart.
std::vector<std::uint32_t> list_of(const HashMapRefhits& m, const std::string& kmer) {
  auto v = m.find(testing::kmer_code(kmer));
  return v ? value_list_to_vec(*v) : std::vector<std::uint32_t>{};
}

// A has 34 letters and B has 36, which at k = 16 makes 19 and 21 windows; the counts expected
// below rest on these lengths.
const std::string kA = "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGT";
const std::string kB = "TTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG";

struct Case {
  const char* name;
  std::vector<std::string> extra_index_words;
  std::vector<std::string> contamination;
  bool fastq;
  // K-mers of the database that the contamination should hit, as the log reports them.
  std::uint32_t counted;
};

TEST(Decon, MarksSharedKmersOnceInBothForms) {
  // A sequence of k + n letters has n + 1 windows: 18 letters of B at k = 16 give 3, and 9 letters
  // of A at k = 8 give 2. A sequence of exactly k letters has one window, yet is expected to mark
  // nothing.
  const Case cases[] = {
      {"unrelated", {}, {"CCCCCCCCCCCCCCCCCCCCCCCCCCC"}, false, 0},
      // Every window of A, met on both strands and twice over, is counted once.
      {"shared_once", {}, {kA.substr(0, 17), revcomp(kA)}, false, 19},
      {"sixteen_letters_mark_nothing", {}, {kA.substr(0, 16)}, false, 0},
      {"fastq_by_first_byte", {}, {kB.substr(0, 18)}, true, 3},
      {"direct_form", {"-k", "8"}, {kA.substr(0, 9)}, false, 2},
  };
  // The contamination file's lines end alike in LFs, CR LFs, lone CRs (old Mac files) or CRs before
  // an LF.
  for (const auto& c : cases)
    for (const std::string end : {"\n", "\r\n", "\r", "\r\r\n"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ' ' << ::testing::PrintToString(end));
      auto dir = scratch_dir(std::string("decon-") + c.name);
      write_all(dir / "t.fa", ">a\n" + kA + "\n>b\n" + kB + "\n");
      std::string text;
      for (const auto& seq : c.contamination)
        text +=
            c.fastq ? "@r" + end + seq + end + "+" + end + std::string(seq.size(), 'I') + end : ">c" + end + seq + end;
      // Both formats go under the same file name, so FASTQ can only be told from the content.
      write_all(dir / "c.fx", text);
      const std::string db = (dir / "db").string();
      std::vector<std::string> words{"-i", (dir / "t.fa").string(), "-o", db};
      words.insert(words.end(), c.extra_index_words.begin(), c.extra_index_words.end());
      ASSERT_EQ(testing::index_small(words), 0);
      const std::string before = read_all(db + ".comp.b");
      ::testing::internal::CaptureStderr();
      decon_db(db, {(dir / "c.fx").string()});
      std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(log.find("# " + std::to_string(c.counted) + " kmers mapped to the DB.\n"), std::string::npos) << log;
      EXPECT_EQ(read_all(db + ".comp.b"), before);

      auto plain = HashMapRefhits::load(db + ".comp.b");
      auto marked = HashMapRefhits::load(db + ".decon.comp.b");
      // The templates take 1 and 2, so 3 is the first free value and the one that marks
      // contamination.
      EXPECT_EQ(marked.db_size, 3u);
      EXPECT_EQ(marked.n, plain.n);
      const std::uint32_t k = plain.kmersize;
      // Windows come from both strands, since the contamination may hold a template's k-mer in
      // reverse complement. Sequences of k letters or fewer are left out, in line with the
      // sixteen-letter case.
      std::set<std::string> contaminated;
      for (const auto& seq : c.contamination)
        if (seq.size() > k)
          for (const auto& strand : {seq, revcomp(seq)})
            for (std::size_t i = 0; i + k <= strand.size(); ++i) contaminated.insert(strand.substr(i, k));
      for (const auto& seq : {kA, kB})
        for (std::size_t i = 0; i + k <= seq.size(); ++i) {
          std::string kmer = seq.substr(i, k);
          auto want = list_of(plain, kmer);
          // The marker goes after the template numbers: {1} becomes {1, 3}.
          if (contaminated.count(kmer)) want.push_back(3);
          EXPECT_EQ(list_of(marked, kmer), want) << kmer;
        }
    }
}

TEST(Decon, IndexCommandRunsItAloneOnAnExistingDatabase) {
  auto dir = scratch_dir("decon-alone");
  write_all(dir / "t.fa", ">a\n" + kA + "\n");
  write_all(dir / "c.fa", ">c\n" + kA + "\n");
  const std::string db = (dir / "db").string();
  testing::index_small({"-i", (dir / "t.fa").string(), "-o", db});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(index_run({"-t_db", db, "-deCon", (dir / "c.fa").string()}), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("# Loading database: " + db + "\n", 0), 0u);
  auto marked = HashMapRefhits::load(db + ".decon.comp.b");
  // With a single template the marker is 2, not 3 as in the test above.
  EXPECT_EQ(list_of(marked, kA.substr(0, 16)), (std::vector<std::uint32_t>{1, 2}));

  // An index cut short is refused naming it (the reader's own text named no file), and no map is
  // written.
  std::filesystem::remove(db + ".decon.comp.b");
  testing::drop_digests(db);  // what the reader itself says, as of a database made before digests
  write_all(db + ".comp.b", read_all(db + ".comp.b").substr(0, 100));
  ::testing::internal::CaptureStderr();
  try {
    index_run({"-t_db", db, "-deCon", (dir / "c.fa").string()});
    ADD_FAILURE() << "a cut index was read";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), db + ".comp.b: cut short: failed to fill whole buffer");
  }
  ::testing::internal::GetCapturedStderr();
  // This proves something only because the map from the first run was removed before the second.
  EXPECT_FALSE(std::filesystem::exists(db + ".decon.comp.b"));
}

}  // namespace
}  // namespace orvan::refhits
