// The split and split2 commands on files: parts by size, count, identifier and region, the
// two-pass road against the one-pass one, gzip parts, read pairs, and the parts re-joined.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/split2_cmd.hpp"
#include "../molbench-core/src/commands/split_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

namespace fs = std::filesystem;

// Reads on through gzip members that follow one another, so a part made of several comes back as
// one text. The loop ends at the end of the file and on a read error alike; a damaged part then
// shows as a content mismatch in the caller.
std::string gunzip(const fs::path& p) {
  gzFile f = gzopen(p.c_str(), "rb");
  std::string out;
  char buf[4096];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

// Fixture that runs the command inside its own folder and reads the parts back. Tests write an
// input with write(), call run(), then compare files(), names() or joined() of the output folder.
class Split : public testing::FolderTest {
 protected:
  Split() : FolderTest("molbench_split_") {}
  void SetUp() override {
    FolderTest::SetUp();
    // Parts wrap their sequence lines at this width. Tests that compare parts with the raw input
    // therefore keep sequences within 60 letters or install another width.
    testing::install_config(60);
  }
  // Returns the top error message, or "" on success. The set of prepared folders is new on each
  // call, so a second run with force clears what the first one left; a test that needs two inputs
  // to share a folder must call run_split itself.
  std::string run(const std::string& input, const SplitOpts& o) {
    std::set<std::string> prepared;
    try {
      run_split(input, o, prepared);
    } catch (const base::Error& e) {
      return e.top();
    }
    return "";
  }
  // "name=content" of every file of a folder, sorted by name.
  std::vector<std::pair<std::string, std::string>> files(const fs::path& d) {
    std::vector<std::pair<std::string, std::string>> out;
    // A missing folder looks the same as an empty one here, so tests that care about the folder
    // itself ask the file system.
    if (!fs::exists(d)) return out;
    for (const auto& e : fs::directory_iterator(d))
      out.emplace_back(e.path().filename().string(), testing::read_file(e.path()));
    // Directory iteration has no fixed order; the indexes used by the tests rely on this byte-wise
    // sort, where upper case comes before lower case.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> names(const fs::path& d) {
    std::vector<std::string> n;
    for (const auto& [name, text] : files(d)) n.push_back(name);
    return n;
  }
  // Name order equals input order only for parts numbered in sequence, and only while the numbers
  // have the same width, that is up to 999 parts.
  std::string joined(const fs::path& d) {
    std::string s;
    for (const auto& [name, text] : files(d)) s += text;
    return s;
  }
};

// Record i is named r<i>, has len + i % 3 letters and repeats the letter at i % 4. Record 6 with
// the default length is thus five times G, which lets a test tell which record landed where.
std::string records(int n, std::size_t len = 5) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += ">r" + std::to_string(i) + " x\n" + std::string(len + static_cast<std::size_t>(i % 3), "ACGT"[i % 4]) + "\n";
  return s;
}

SplitOpts by_size(std::uint64_t n) {
  SplitOpts o;
  o.by_size = n;
  return o;
}
SplitOpts by_part(std::uint64_t n) {
  SplitOpts o;
  o.by_part = n;
  return o;
}

TEST_F(Split, BySizeAndByPartRejoinToTheInput) {
  const std::string text = records(7);
  const std::string in = write("in.fa", text);
  // Seven records by three give parts of 3, 3 and 1, so the last part holds r6 alone.
  EXPECT_EQ(run(in, by_size(3)), "");
  const fs::path out = dir_ / "in.fa.split";
  EXPECT_EQ(names(out), (std::vector<std::string>{"in.part_001.fa", "in.part_002.fa", "in.part_003.fa"}));
  EXPECT_EQ(joined(out), text);
  EXPECT_EQ(files(out)[2].second, ">r6 x\n" + std::string(5, 'G') + "\n");
  // Ten records in four parts give 3, 3, 3, 1; in six parts five parts of two.
  const std::string ten = write("ten.fa", records(10));
  // The part size is the record count divided by the parts, rounded up: 10 / 4 gives 3 and 10 / 6
  // gives 2. Fewer parts than asked for can result.
  for (const auto& [parts, count] : {std::pair{4, 4u}, std::pair{6, 5u}}) {
    SplitOpts o = by_part(static_cast<std::uint64_t>(parts));
    // Both rounds write to the same folder, so the second has to replace the parts of the first.
    o.force = true;
    EXPECT_EQ(run(ten, o), "");
    EXPECT_EQ(names(dir_ / "ten.fa.split").size(), count);
    EXPECT_EQ(joined(dir_ / "ten.fa.split"), records(10));
  }
  // No records: the folder only.
  EXPECT_EQ(run(write("e.fa", ""), by_size(10)), "");
  EXPECT_TRUE(fs::is_directory(dir_ / "e.fa.split"));
  EXPECT_TRUE(files(dir_ / "e.fa.split").empty());
}

TEST_F(Split, ByIdAndByRegion) {
  // The identifier ends at the first blank, so "a x" and "a y" share a part. In "B|c:d" the
  // characters unfit for a file name become "__". The parts for A and a differ only in case, so
  // the folder must tell the two apart.
  const std::string in = write("in.fa", ">a x\nACGTT\n>B|c:d\nACGAA\n>a y\nTTT\n>A\nGG\n");
  SplitOpts o;
  o.by_id = true;
  EXPECT_EQ(run(in, o), "");
  const auto parts = files(dir_ / "in.fa.split");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], std::make_pair(std::string("in.part_A.fa"), std::string(">A\nGG\n")));
  EXPECT_EQ(parts[1].first, "in.part_B__c__d.fa");
  EXPECT_EQ(parts[2], std::make_pair(std::string("in.part_a.fa"), std::string(">a x\nACGTT\n>a y\nTTT\n")));
  // Identifiers are now folded to lower case before grouping: the records a, a and A meet in
  // part_a, still in input order.
  o.ignore_case = true;
  o.force = true;
  EXPECT_EQ(run(in, o), "");
  EXPECT_EQ(files(dir_ / "in.fa.split")[0],
            std::make_pair(std::string("in.part_a.fa"), std::string(">a x\nACGTT\n>a y\nTTT\n>A\nGG\n")));
  SplitOpts r;
  // The slice, not the record name, is the key: ACGTT and ACGAA both start with ACG and share a
  // part, each written in full. GG is shorter than the region and is keyed by what it has.
  r.by_region = "1:3";
  r.force = true;
  EXPECT_EQ(run(in, r), "");
  EXPECT_EQ(names(dir_ / "in.fa.split"),
            (std::vector<std::string>{"in.part_1:3_ACG.fa", "in.part_1:3_GG.fa", "in.part_1:3_TTT.fa"}));
  EXPECT_EQ(testing::read_file(dir_ / "in.fa.split" / "in.part_1:3_ACG.fa"), ">a x\nACGTT\n>B|c:d\nACGAA\n");
  // The first two sequences have a fifth letter; TTT has not, so the run stops at the third record
  // and names it by its full header.
  r.by_region = "5:9";
  EXPECT_EQ(run(in, r), "region (5:9) not match sequence (a y) with length of 3");
}

TEST_F(Split, RefusalsAndDryRun) {
  const std::string in = write("in.fa", records(3));
  SplitOpts k = by_size(1), u = by_size(1), none, region;
  // With both flags set and no two-pass, the message for -k comes first, which fixes the order of
  // the checks.
  k.keep_temp = true;
  k.update_faidx = true;
  u.update_faidx = true;
  region.by_region = "0:5";
  EXPECT_EQ(run(in, k), "flag -k (--keep-temp) must be used with flag -2 (--two-pass)");
  EXPECT_EQ(run(in, u), "flag -U (--update-faidx) must be used with flag -2 (--two-pass)");
  // Both refusals come before the output folder is made.
  EXPECT_FALSE(fs::exists(dir_ / "in.fa.split"));
  EXPECT_EQ(run(in, none), "one of flags should be given: -s/-p/-i/-r. type \"molbench split -h\" for help");
  EXPECT_EQ(run(in, region), "both start and end should not be 0");
  SplitOpts dry = by_size(1);
  dry.dry_run = true;
  dry.out_dir = (dir_ / "dry").string();
  EXPECT_EQ(run(in, dry), "");
  EXPECT_FALSE(fs::exists(dir_ / "dry"));
  SplitOpts fq = by_size(1);
  fq.two_pass = true;
  fq.out_dir = (dir_ / "fq").string();
  EXPECT_EQ(run(write("q.fq", "@q\nA\n+\nI\n"), fq), "FASTQ format not supported");
  // FASTQ is turned away before an index is written beside the input.
  EXPECT_FALSE(fs::exists(dir_ / "q.fq.molbench.fai"));
}

// The input is opened and its start checked before the run looks at its flags; its valid twins
// (an empty CR LF line first, line feeds first, no final line end) are read.
TEST_F(Split, InputCheckedBeforeTheFlags) {
  // Serves as a mark in the table, not as the expected text: cases carrying it are matched on a
  // phrase inside the longer message.
  const std::string no_fastx = "input is no FASTA/FASTQ";
  struct Case {
    const char* what;
    std::string text;
    SplitOpts o;
    std::string want;  // the error, or "" for a run that writes parts
  };
  SplitOpts keep = by_size(1), none;
  keep.keep_temp = true;
  const Case cases[] = {
      {"text first, keep-temp without two-pass", "x\n>a\nAC\n", keep, no_fastx},
      {"text first, no mode", "x\n>a\nAC\n", none, no_fastx},
      {"an empty CR LF line first", "\r\n>a\nAC\n", by_size(1), ""},
      {"line feeds first", "\n\n>a\nAC\n", by_size(1), ""},
      {"no final line end", ">a\nAC", by_size(1), ""},
      {"a valid input, keep-temp without two-pass", ">a\nAC\n", keep,
       "flag -k (--keep-temp) must be used with flag -2 (--two-pass)"},
  };
  for (const auto& c : cases) {
    const std::string in = write("in.fa", c.text);
    // The cases reuse one file name, so the parts of the previous case are removed to keep them
    // out of joined().
    fs::remove_all(dir_ / "in.fa.split");
    const std::string got = run(in, c.o);
    if (c.want == no_fastx) {
      EXPECT_NE(got.find("fastx: invalid FASTA/Q format"), std::string::npos) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
    if (c.want.empty()) {
      // Leading empty lines vanish and a missing final line end is added, so the differing inputs
      // give one and the same output.
      EXPECT_EQ(joined(dir_ / "in.fa.split"), ">a\nAC\n") << c.what;
    }
  }
}

TEST_F(Split, TwoPassAgreesWithOnePass) {
  // Sequences of 70 to 72 letters are longer than the line width, so the comparison also covers
  // how both roads wrap lines.
  const std::string text = records(23, 70);
  const std::string in = write("big.fa", text);
  struct Mode {
    SplitOpts o;
    const char* what;
  };
  SplitOpts id;
  id.by_id = true;
  SplitOpts region;
  region.by_region = "2:4";
  // Each mode is copied because the loop changes its options and the elements of an initializer
  // list are const. The modes differ in the number of parts: 23 records give 5 by size, 4 by part,
  // 23 by identifier and 4 by region, one for each letter.
  for (auto m : {Mode{by_size(5), "size"}, Mode{by_part(4), "part"}, Mode{id, "id"}, Mode{region, "region"}}) {
    m.o.out_dir = (dir_ / "one").string();
    m.o.force = true;
    m.o.extension = ".fasta";  // the two-pass road names its parts .fasta
    EXPECT_EQ(run(in, m.o), "") << m.what;
    m.o.two_pass = true;
    m.o.out_dir = (dir_ / "two").string();
    m.o.extension.reset();
    EXPECT_EQ(run(in, m.o), "") << m.what;
    auto one = files(dir_ / "one");
    // The one-pass road puts the given extension after the input's own, so its names end in
    // .fa.fasta. Cutting those nine characters down to .fasta makes both lists comparable; a name
    // without that ending would make replace throw.
    for (auto& [name, content] : one) name.replace(name.find(".fa.fasta"), 9, ".fasta");
    EXPECT_EQ(files(dir_ / "two"), one) << m.what;
  }
  EXPECT_EQ(joined(dir_ / "two").size(), joined(dir_ / "one").size());
  // The index stays beside the plain input and is read again next time.
  EXPECT_TRUE(fs::exists(in + ".molbench.fai"));
}

TEST_F(Split, TwoPassCopiesGzipInputAndCleansUp) {
  const std::string gz = (dir_ / "reads.fa.gz").string();
  {
    gzFile f = gzopen(gz.c_str(), "wb");
    const std::string text = records(9, 80);
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
  }
  SplitOpts o = by_size(4);
  o.two_pass = true;
  EXPECT_EQ(run(gz, o), "");
  // The unpacked copy and its index live beside the input during the run and are removed at the
  // end, since keep_temp is not set.
  EXPECT_FALSE(fs::exists(gz + ".fastx"));
  EXPECT_FALSE(fs::exists(gz + ".fastx.molbench.fai"));
  const fs::path out = dir_ / "reads.fa.gz.split";
  EXPECT_EQ(names(out),
            (std::vector<std::string>{"reads.part_001.fasta", "reads.part_002.fasta", "reads.part_003.fasta"}));
  std::string expect;
  for (int i = 0; i < 9; ++i) {
    const std::string seq(80 + static_cast<std::size_t>(i % 3), "ACGT"[i % 4]);
    // Sequences of 80 to 82 letters break once, after 60, leaving 20 to 22 on the second line.
    expect += ">r" + std::to_string(i) + " x\n" + seq.substr(0, 60) + "\n" + seq.substr(60) + "\n";
  }
  EXPECT_EQ(joined(out), expect);
}

TEST_F(Split, GzipPartsSmallStoredLargeCompressed) {
  // The empty file only supplies the path; gzopen then overwrites it with compressed text.
  const std::string in = write("in.fa.gz", "");
  {
    gzFile f = gzopen(in.c_str(), "wb");
    const std::string text = ">r1\nACGTACGTACGTACG\n>r2\n" + std::string(200, 'C') + "\n";
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
  }
  // Width 0 turns wrapping off, so the 200 letters below stay on one line.
  testing::install_config(0);
  EXPECT_EQ(run(in, by_size(1)), "");
  const fs::path out = dir_ / "in.fa.gz.split";
  // The record is 4 + 15 + 1 = 20 bytes, and a stored member adds 35, hence 55.
  EXPECT_EQ(fs::file_size(out / "in.part_001.fa.gz"), 55u);
  EXPECT_EQ(gunzip(out / "in.part_001.fa.gz"), ">r1\nACGTACGTACGTACG\n");
  // Stored, this record of 205 bytes would take 240, so a size below 100 proves that it was
  // compressed.
  EXPECT_LT(fs::file_size(out / "in.part_002.fa.gz"), 100u);
  EXPECT_EQ(gunzip(out / "in.part_002.fa.gz"), ">r2\n" + std::string(200, 'C') + "\n");
}

TEST_F(Split, SharedFolderKeepsPartsOfEarlierInputs) {
  const std::string a = write("a.fa", records(2)), b = write("b.fa", records(3));
  SplitOpts o = by_size(1);
  o.force = true;
  o.out_dir = (dir_ / "parts").string();
  // One set serves both runs: the second finds the folder already prepared and, despite force,
  // leaves the two parts of the first, giving 2 + 3 = 5.
  std::set<std::string> prepared;
  run_split(a, o, prepared);
  run_split(b, o, prepared);
  EXPECT_EQ(names(dir_ / "parts").size(), 5u);
}

// Reuses the folder helpers of the split fixture and adds a runner with the same convention: the
// top error message, or "" on success.
class Split2 : public Split {
 protected:
  std::string run2(Split2Args a) {
    try {
      run_split2(a);
    } catch (const base::Error& e) {
      return e.top();
    }
    return "";
  }
};

TEST_F(Split2, ModesAndPairs) {
  const std::string in = write("reads.fa", records(7));
  Split2Args a;
  a.inputs = {in};
  // Records are dealt out in turn here, while run_split cuts blocks of neighbours. The parts
  // joined by name would not give back the input order, so the content is checked directly.
  a.by_part = 3;
  EXPECT_EQ(run2(a), "");
  const fs::path out = dir_ / "reads.fa.split";
  auto parts = files(out);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].first, "reads.part_001.fa");
  // Round robin: records 1, 4, 7 in the first part.
  EXPECT_EQ(parts[0].second, ">r0 x\nAAAAA\n>r3 x\nTTTTT\n>r6 x\nGGGGG\n");
  Split2Args s;
  s.inputs = {in};
  s.by_size = 2;
  s.force = true;
  EXPECT_EQ(run2(s), "");
  EXPECT_EQ(joined(out), records(7));
  EXPECT_EQ(files(out).size(), 4u);
  const std::string lens = write("lens.fa", ">a\n" + std::string(60, 'A') + "\n>b\n" + std::string(60, 'C') + "\n>c\n" +
                                                std::string(60, 'G') + "\n>d\n" + std::string(30, 'T') + "\n");
  Split2Args l;
  l.inputs = {lens};
  // A part is closed once its total reaches the limit: a and b make 120, so c opens the next part,
  // and c with d, 90 letters, stays in it.
  l.by_length = "100";
  EXPECT_EQ(run2(l), "");
  parts = files(dir_ / "lens.fa.split");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(testing::read_file(lens), parts[0].second + parts[1].second);
  EXPECT_EQ(parts[0].second.substr(0, 3), ">a\n");
  EXPECT_EQ(parts[1].second.substr(0, 3), ">c\n");
  // A pair: each file into its own parts, named through {read}.
  const std::string r1 = write("r1.fq", "@a/1\nAC\n+\nII\n@b/1\nGG\n+\nII\n@c/1\nTT\n+\nII\n");
  const std::string r2 = write("r2.fq", "@a/2\nCA\n+\nII\n@b/2\nCC\n+\nII\n@c/2\nAA\n+\nII\n");
  Split2Args p;
  p.read1 = r1;
  p.read2 = r2;
  p.by_part = 2;
  p.by_part_prefix = "s_{read}_";
  EXPECT_EQ(run2(p), "");
  // The parts of both files go into the folder named after the first read file, and {read} becomes
  // 1 or 2 to keep them apart. Records a and c fall in part 001, b in 002.
  EXPECT_EQ(names(dir_ / "r1.fq.split"),
            (std::vector<std::string>{"s_1_001.fq", "s_1_002.fq", "s_2_001.fq", "s_2_002.fq"}));
  EXPECT_EQ(testing::read_file(dir_ / "r1.fq.split" / "s_2_001.fq"), "@a/2\nCA\n+\nII\n@c/2\nAA\n+\nII\n");
}

TEST_F(Split2, Refusals) {
  const std::string in = write("reads.fa", records(3));
  Split2Args two;
  two.inputs = {in, in};
  two.by_part = 2;
  Split2Args none;
  none.inputs = {in};
  // Half a byte is cut to 0, which counts as no length given, so the run reports a missing mode.
  none.by_length = "0.5";
  Split2Args prefix;
  prefix.read1 = in;
  prefix.read2 = in;
  prefix.by_part = 2;
  // Without {read} in the prefix, the parts of the two files would have the same names.
  prefix.by_part_prefix = "sample_";
  Split2Args missing;
  missing.inputs = {(dir_ / "nope.fa").string()};
  missing.by_part = 2;
  const std::pair<Split2Args, std::string> cases[] = {
      {two, "no more than one file allowed, using -1/--read1 and -2/--read2 for paired-end reads"},
      {none, "one of flags should be given: -s/-p/-l. type \"molbench split2 -h\" for help"},
      {prefix,
       "--by-part-prefix should contains the placeholder \"{read}\" when paired-end files are given, such as "
       "\"sample_{read}.fq.gz"},
      {missing, "stat " + (dir_ / "nope.fa").string() + ": no such file or directory"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(run2(args), message);
}

}  // namespace
}  // namespace orvan::molbench
