/*
 * Pins down the text rules that turn file paths and contig names into labels, slugs, absolute
 * paths and listing numbers, mostly through tables of input and expected output. Several cases
 * hold UTF-8 text, because limits and replacements work on characters and not on bytes.
 */
#include "orvan/asmqual/names.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvan::asmqual {

TEST(Names, SplitExtensions) {
  using P = std::pair<std::string, std::string>;
  struct Case {
    const char* in;
    P splitext, fasta;
  };
  // Leading dots start no extension, and neither do dots in a folder name. The FASTA split first
  // drops a compression extension, then splits off a FASTA one: "contigs.fasta.gz" gives "contigs"
  // and ".fasta", while "x.tar.gz" keeps "x.tar" with nothing split off. Matching is
  // case-sensitive, so ".GZ" and ".FASTA" stay in the name.
  const Case cases[] = {
      {"a/b.c/d", {"a/b.c/d", ""}, {"a/b.c/d", ""}},
      {".bashrc", {".bashrc", ""}, {".bashrc", ""}},
      {"..x.fa", {"..x", ".fa"}, {"..x", ".fa"}},
      {"C:\\data\\x.tar.gz", {"C:\\data\\x.tar", ".gz"}, {"C:\\data\\x.tar", ""}},
      {"contigs.fasta.gz", {"contigs.fasta", ".gz"}, {"contigs", ".fasta"}},
      {"contigs.gz", {"contigs", ".gz"}, {"contigs", ""}},
      {"contigs.txt", {"contigs", ".txt"}, {"contigs.txt", ""}},
      {"contigs.FASTA", {"contigs", ".FASTA"}, {"contigs.FASTA", ""}},
      {"asm.contig.bz2", {"asm.contig", ".bz2"}, {"asm", ".contig"}},
      {"dir.v2/reads", {"dir.v2/reads", ""}, {"dir.v2/reads", ""}},
      {"x.GZ", {"x", ".GZ"}, {"x.GZ", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os_splitext(c.in), c.splitext) << c.in;
    EXPECT_EQ(splitext_for_fasta_file(c.in), c.fasta) << c.in;
  }
  EXPECT_EQ(name_from_fpath("C:/runs/sample1.scaffolds.fasta"), "sample1.scaffolds");
  EXPECT_EQ(name_from_fpath("/data/asm.fa"), "asm");
  EXPECT_EQ(name_from_fpath("plain"), "plain");
}

TEST(Names, AssemblyLabels) {
  EXPECT_EQ(rm_extentions_for_fasta_file("  spaced.fna.gz"), "spaced");
  EXPECT_EQ(rm_extentions_for_fasta_file("/x/y/asm.fasta"), "/x/y/asm");
  std::string long_name(2000, 'x');
  EXPECT_EQ(rm_extentions_for_fasta_file(long_name), long_name.substr(0, 1021));
  // The cut counts characters, not bytes.
  std::string accented;
  // Each added character takes two bytes, so the expected size is twice the 1021 characters kept.
  for (int i = 0; i < 1100; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(rm_extentions_for_fasta_file(accented).size(), 1021u * 2);
}

TEST(Names, CorrectedNamesAndSlugs) {
  struct Case {
    const char* in;
    std::size_t max;
    const char* out;
  };
  // Outer blanks are trimmed, then each refused character becomes its own underscore, without
  // merging: " #" gives "__". Accented letters, the superscript two and the Roman numeral are
  // kept.
  for (const Case& c : {Case{"contig #1 (len=500)", 20, "contig__1__len_500_"}, Case{"NODE_1", 3, "NOD"},
                        Case{"  a-b.c_d  ", 100, "a-b.c_d"},
                        Case{"\xC3\xA9t\xC3\xA9\xC2\xB2\xE2\x85\xA0!", 10, "\xC3\xA9t\xC3\xA9\xC2\xB2\xE2\x85\xA0_"}}) {
    EXPECT_EQ(correct_name(c.in, c.max), c.out) << c.in;
  }
  struct Slug {
    const char* in;
    const char* out;
  };
  // Characters are broken into their compatibility parts and what is not ASCII is dropped: the
  // "fi" ligature becomes two letters and one half becomes "12". A run of blanks, hyphens and
  // punctuation shrinks to one hyphen, which may stay at the end.
  for (const Slug& s : {Slug{"caf\xC3\xA9 au lait.fa", "cafe-au-lait-fa"}, Slug{"  Hello, World!  ", "Hello-World-"},
                        Slug{"assembly (1).fasta", "assembly-1-fasta"}, Slug{"\xEF\xAC\x81le\xC2\xBD", "file12"},
                        Slug{"x_y.z", "x_y-z"}, Slug{"a - -\t b", "a-b"}, Slug{"-lead_", "-lead_"}}) {
    EXPECT_EQ(slugify(s.in), s.out) << s.in;
  }
}

TEST(Names, AbsolutePathsAndListingNumbers) {
  const auto cwd = std::filesystem::current_path();
  // Resolved on the text alone: "out" need not exist for ".." to cancel it, and ".." at the root
  // stays there.
  EXPECT_EQ(abspath("out/../res/./x"), cwd / "res" / "x");
  EXPECT_EQ(abspath("/a/b/../../.."), std::filesystem::path("/"));
  EXPECT_EQ(abspath("//a///b/"), std::filesystem::path("/a/b"));
  EXPECT_TRUE(abspath("rel").is_absolute());
  // The index counts from 0 and is shown plus one, padded to two columns and followed by a blank:
  // 8 gives "9  ", 9 gives "10 ". A lone entry gets no number unless the flag forces it.
  EXPECT_EQ(index_to_str(0, false, 1), "");
  EXPECT_EQ(index_to_str(0, true, 1), "1  ");
  EXPECT_EQ(index_to_str(9, false, 12), "10 ");
  EXPECT_EQ(index_to_str(8, false, 12), "9  ");
  EXPECT_EQ(index_to_str(99, false, 120), "100 ");
}

}  // namespace orvan::asmqual
